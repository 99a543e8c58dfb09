#include "echolet/EcholetSound.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "echolet/EcholetCom.h"
#include "echolet/GsmFile.h"
#include "platform/AudioOut.h"
#include "platform/Files.h"

namespace echolet {

namespace {

// The sound being played, so that the end of the program can stop it.
QEventLoop* g_playing = nullptr;

void NoDevice() { EcholetMessage("The sound could not be played: no sound device could be opened.", ui::IconWarning); }

}  // namespace

bool PlayWaveImage(std::string_view Image) {
    const auto wave = audio::ParseWave(Image);
    if (!wave) return false;
    if (!QCoreApplication::instance()) {
        if (audio::PlayWaveImage(Image)) return true;
        NoDevice();
        return false;
    }
    // The wait runs the event loop without the user's input, so the sound
    // still holds the window as the play of a file does, but a log-off that
    // closes the program ends it too.
    QEventLoop loop;
    auto device = audio::WaveOut::Open(wave->format, [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!device || !device->Write(Image.data() + wave->dataOffset, wave->dataSize)) {
        NoDevice();
        return false;
    }
    QEventLoop* const outer = g_playing;
    g_playing = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    g_playing = outer;
    return true;
}

bool PlayWaveFile(const std::string& Path) {
    std::string image;
    const files::TReadResult read = files::ReadRegularFile(Path, kMaxMessageWav, image);
    if (read == files::TReadResult::TooLarge) EcholetMessage("Message too long.", ui::IconError);
    return read == files::TReadResult::Ok && PlayWaveImage(image);
}

void StopPlaying() {
    if (g_playing) g_playing->quit();
}

}  // namespace echolet
