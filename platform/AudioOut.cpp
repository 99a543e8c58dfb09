/*
 * Plays little-endian PCM wave audio through ALSA on its own device thread. ParseWave walks the
 * RIFF chunks to find the format and the sample data, and WaveOut::Open turns that format into a
 * configured playback device plus a thread running Impl::Run. Each public WaveOut call fills the
 * one request slot under the lock, wakes the thread through an eventfd and waits until the thread
 * has served it, so the thread alone touches the device and the playback position. Between
 * requests the thread feeds frames, waits in poll, and calls the done handler on its own thread
 * when a buffer has played out, failed or been reset. On ALSA's null device there is no real delay
 * to measure, so feeding is paced against the tick clock instead.
 */
#include "platform/AudioOut.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "platform/Clock.h"

namespace audio {
namespace {

// Little-endian 16 bits at at and at+1; the caller checks the bounds. Bytes 0x44 0xAC give 0xAC44,
// 44100.
uint16_t Word(std::string_view b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Two little-endian words, low first: 44 AC 00 00 gives 44100.
uint32_t Long(std::string_view b, std::size_t at) {
    return static_cast<uint32_t>(Word(b, at)) | static_cast<uint32_t>(Word(b, at + 2)) << 16;
}

// Only PCM with at least one channel and a non-zero rate maps to an ALSA format. 8-bit samples are
// unsigned and the wider ones signed, and 24-bit samples are packed in 3 bytes. Open turns nullopt
// into its error text.
std::optional<snd_pcm_format_t> SampleFormat(const WaveFormat& f) {
    if (f.formatTag != kFormatPcm || f.channels == 0 || f.samplesPerSec == 0) return std::nullopt;
    switch (f.bitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return std::nullopt;
    }
}

// The library reports every failed open on standard error as well; our
// callers get the reason in their error text instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The null sink's real-time position runs on the tick clock, which a test can hold.
using Clock = TickClock;

// How far ahead of the real-time position the null sink is fed.
constexpr double kPacedLeadSeconds = 0.2;
// The buffering asked of snd_pcm_set_params: 200000 µs, a fifth of a second.
constexpr unsigned kLatencyMicroseconds = 200000;

}  // namespace

std::optional<WaveFormat> ParseWaveFormat(std::string_view Bytes) {
    // The 16 bytes hold the fixed fields read below; a shorter block cannot be a format.
    if (Bytes.size() < 16) return std::nullopt;
    WaveFormat f;
    f.formatTag = Word(Bytes, 0);
    f.channels = Word(Bytes, 2);
    f.samplesPerSec = Long(Bytes, 4);
    f.avgBytesPerSec = Long(Bytes, 8);
    f.blockAlign = Word(Bytes, 12);
    f.bitsPerSample = Word(Bytes, 14);
    // A compressed format says its samples per block in its extra bytes;
    // PCM has none, and what follows its 16 bytes is no part of it.
    if (f.formatTag != kFormatPcm && Bytes.size() >= 20 && Word(Bytes, 16) >= 2) f.samplesPerBlock = Word(Bytes, 18);
    return f;
}

// Each chunk is a 4-byte id, a 4-byte little-endian size and its body. The "fmt " chunk must come
// before "data", since data found first gives nullopt. The result holds the data's offset, the
// bytes actually present and the declared size.
std::optional<WaveImage> ParseWave(std::string_view Bytes) {
    if (Bytes.size() < 12 || Bytes.substr(0, 4) != "RIFF" || Bytes.substr(8, 4) != "WAVE") return std::nullopt;
    std::optional<WaveFormat> format;
    std::size_t at = 12;
    while (at + 8 <= Bytes.size()) {
        const std::string_view id = Bytes.substr(at, 4);
        const std::size_t size = Long(Bytes, at + 4);
        const std::size_t body = at + 8;
        // Clamps the body to what the image holds, so a truncated file still plays the data it
        // has. With 100 bytes, body at 44 and a declared size of 1000, there is 56.
        const std::size_t there = std::min(size, Bytes.size() - body);
        if (id == "fmt ") {
            if (there < 16) return std::nullopt;
            format = ParseWaveFormat(Bytes.substr(body, there));
        } else if (id == "data") {
            if (!format) return std::nullopt;
            return WaveImage{*format, body, there, size};
        }
        // A chunk running past the end can have nothing after it, and the check keeps body + size
        // from being used beyond the image.
        if (size > Bytes.size() - body) break;
        at = body + size + (size & 1);  // chunks are padded to an even length
    }
    return std::nullopt;
}

std::string DeviceName() {
    const char* name = std::getenv("PELLOW_AUDIO_DEVICE");
    return name && *name ? name : "default";
}

WaveDoneEvent::WaveDoneEvent() : QEvent(EventType()) {}

QEvent::Type WaveDoneEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The receiver is captured as a plain pointer, so it must outlive the device that calls this
// handler. The handler runs on the device thread, and PostEvent hands the event over to the
// receiver's thread.
DoneHandler PostDoneTo(QObject* Receiver) {
    return [Receiver] { app::PostEvent(Receiver, new WaveDoneEvent); };
}

struct WaveOut::Impl {
    enum class Request { None, Write, Pause, Restart, Reset, Quit };

    snd_pcm_t* pcm = nullptr;
    int wake = -1;
    bool paced = false;
    unsigned rate = 0;
    std::size_t frameBytes = 0;
    DoneHandler done;
    std::thread thread;

    // The request slot: the caller fills it and waits until the device
    // thread has emptied it.
    std::mutex lock;
    std::condition_variable handled;
    Request request = Request::None;
    const unsigned char* requestData = nullptr;
    std::size_t requestFrames = 0;
    bool result = false;
    bool out = false;  // a buffer is out; written by the device thread only

    // Playback, owned by the device thread.
    const unsigned char* data = nullptr;
    std::size_t frames = 0;
    std::size_t pos = 0;   // frames handed to ALSA
    bool paused = false;
    std::size_t base = 0;  // paced: the frame position when the clock started
    Clock::time_point started;

    // Runs only after ~WaveOut has joined the thread, so nothing still polls the eventfd or uses
    // the pcm.
    ~Impl() {
        if (wake >= 0) ::close(wake);
        if (pcm) snd_pcm_close(pcm);
    }

    // Serves one request at a time. The caller keeps the lock while it fills the slot, and the
    // wait releases the lock so that Run can take the slot. It returns once Run has reset the slot
    // to None.
    bool Ask(Request r, const unsigned char* bytes = nullptr, std::size_t count = 0) {
        std::unique_lock<std::mutex> guard(lock);
        request = r;
        requestData = bytes;
        requestFrames = count;
        Poke();
        handled.wait(guard, [this] { return request == Request::None; });
        return result;
    }

    // Wakes the device thread; a counter that is already set wakes it as well.
    void Poke() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    // The eventfd is non-blocking, so this reads until it is empty. Without that, poll would keep
    // returning at once.
    void Drain() {
        uint64_t count;
        while (::read(wake, &count, sizeof count) > 0) {
        }
    }

    // Frames that have reached the listener.
    std::size_t Played() {
        // The clock's position, capped at what was handed over. For example, base 0, rate 8000 and
        // 0.5 s elapsed give 4000, and with pos 5600 the result is 4000.
        if (paced) {
            const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
            return std::min(pos, base + static_cast<std::size_t>(seconds * rate));
        }
        // Handed-over frames minus those still queued in the device, never below zero: pos 10000
        // with delay 3000 gives 7000.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) delay = 0;
        return pos - std::min(pos, static_cast<std::size_t>(delay));
    }

    void StartClock() {
        base = pos;
        started = Clock::now();
    }

    // The drop discards the queued frames, and the prepare makes the device accept writes again.
    void Stop() {
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
    }

    // Done fires only when a buffer was out, so a Reset with nothing playing or a second GiveBack
    // calls it no more. It is called outside the lock, so a handler that calls Busy does not block
    // on it.
    void GiveBack() {
        Stop();
        data = nullptr;
        bool wasOut;
        {
            std::lock_guard<std::mutex> guard(lock);
            wasOut = out;
            out = false;
        }
        if (wasOut && done) done();
    }

    bool Serve(Request r, const unsigned char* bytes, std::size_t count) {
        switch (r) {
        case Request::Write: {
            {
                std::lock_guard<std::mutex> guard(lock);
                // A second Write while a buffer is out is refused and returns false.
                if (out) return false;
                out = true;
            }
            data = bytes;
            frames = count;
            pos = 0;
            snd_pcm_prepare(pcm);
            StartClock();
            // An empty buffer ends at once, and its done handler runs before Write returns.
            if (frames == 0) GiveBack();
            return true;
        }
        // Rewinds pos to what was heard, so the frames dropped from the device are written again
        // after Restart.
        case Request::Pause:
            if (!paused) {
                pos = Played();
                snd_pcm_drop(pcm);
                snd_pcm_prepare(pcm);
                paused = true;
            }
            return true;
        // The clock restarts from the rewound pos, so paced timing leaves out the paused time.
        case Request::Restart:
            if (paused) {
                paused = false;
                StartClock();
            }
            return true;
        case Request::Reset:
        case Request::Quit:
            GiveBack();
            paused = false;
            return true;
        case Request::None: break;
        }
        return false;
    }

    // Waits for a request, for the device (when Device), or for Ms
    // milliseconds (-1: no limit).
    void Wait(bool Device, int Ms) {
        // Slot 0 is always the eventfd, so a request ends any wait. The device's descriptors
        // follow it only when Device is set.
        std::vector<pollfd> fds(1);
        fds[0] = {wake, POLLIN, 0};
        if (Device) {
            const int n = snd_pcm_poll_descriptors_count(pcm);
            if (n > 0) {
                fds.resize(1 + static_cast<std::size_t>(n));
                snd_pcm_poll_descriptors(pcm, fds.data() + 1, static_cast<unsigned>(n));
            }
        }
        ::poll(fds.data(), fds.size(), TickWaitMs(Ms));
    }

    // One turn of feeding the device or waiting for it to play out.
    void Feed() {
        if (pos < frames) {
            // A negative avail is an error code. A recovery that fails ends the buffer.
            snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0) GiveBack();
                return;
            }
            std::size_t n = std::min(static_cast<std::size_t>(room), frames - pos);
            int waitMs = -1;
            // In paced mode writes run at most 0.2 s ahead of the clock. With rate 8000, base 0
            // and 1 s elapsed, allowed is 9600, so with pos 9000 only 600 frames go out and the
            // next turn is 20 ms later.
            if (paced) {
                const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
                const auto allowed = base + static_cast<std::size_t>((seconds + kPacedLeadSeconds) * rate);
                const std::size_t ahead = allowed > pos ? allowed - pos : 0;
                if (ahead < n) {
                    n = ahead;
                    waitMs = 20;
                }
            }
            // When paced, the wait is a 20 ms timer without the device. Otherwise n is 0 only when
            // the device has no room, so the wait is for the device with no limit.
            if (n == 0) {
                Wait(waitMs < 0, waitMs);
                return;
            }
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data + pos * frameBytes, n);
            // The device was opened non-blocking, so a full buffer gives EAGAIN rather than a wait
            // inside writei.
            if (written == -EAGAIN) {
                Wait(true, -1);
            } else if (written < 0) {
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) GiveBack();
            } else {
                pos += static_cast<std::size_t>(written);
            }
            return;
        }
        // Everything is handed over: the device plays out what it holds.
        if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(pcm) < 0) {
            GiveBack();
            return;
        }
        std::size_t left;
        if (paced) {
            left = frames - Played();
        } else {
            snd_pcm_sframes_t delay = 0;
            const bool running = snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING;
            // A device that is not running has nothing left to play.
            left = running && snd_pcm_delay(pcm, &delay) == 0 && delay > 0 ? static_cast<std::size_t>(delay) : 0;
        }
        if (left == 0) {
            GiveBack();
            return;
        }
        // Sleeps about the rest of the play time plus 1 ms: 4000 frames at 8000 Hz give 501 ms. A
        // request wakes it earlier.
        Wait(false, static_cast<int>(left * 1000 / rate) + 1);
    }

    // The slot is copied under the lock and served outside it. Result and None are written back
    // together, then Ask's waiter is woken.
    void Run() {
        for (;;) {
            Request r;
            const unsigned char* bytes;
            std::size_t count;
            {
                std::lock_guard<std::mutex> guard(lock);
                r = request;
                bytes = requestData;
                count = requestFrames;
            }
            if (r != Request::None) {
                Drain();
                const bool ok = Serve(r, bytes, count);
                {
                    std::lock_guard<std::mutex> guard(lock);
                    result = ok;
                    request = Request::None;
                }
                handled.notify_all();
                // Quit ends the thread only after answering, so the destructor's Ask returns and
                // its join completes.
                if (r == Request::Quit) return;
                continue;
            }
            // With nothing to play, or while paused, the thread sleeps until a request pokes the
            // eventfd.
            if (data && !paused) {
                Feed();
            } else {
                Wait(false, -1);
                Drain();
            }
        }
    }
};

// Error is optional, and every failure returns null.
std::unique_ptr<WaveOut> WaveOut::Open(const WaveFormat& Format, DoneHandler Done, std::string* Error) {
    auto fail = [Error](const std::string& why) {
        if (Error) *Error = why;
        return nullptr;
    };
    const auto sample = SampleFormat(Format);
    if (!sample) return fail("the sound device plays PCM of 8, 16, 24 or 32 bits only");
    // The quiet error handler is set once per process.
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(Quiet); });

    auto d = std::make_unique<Impl>();
    const std::string name = DeviceName();
    // Without waiting: a device held by another program fails at once.
    int rc = snd_pcm_open(&d->pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (rc < 0) {
        // Keeps ~Impl from closing a handle that was never opened.
        d->pcm = nullptr;
        return fail("cannot open the sound device \"" + name + "\": " + snd_strerror(rc));
    }
    // The 1 allows ALSA to resample software-side when the device lacks the rate.
    rc = snd_pcm_set_params(d->pcm, *sample, SND_PCM_ACCESS_RW_INTERLEAVED, Format.channels, Format.samplesPerSec, 1,
                            kLatencyMicroseconds);
    if (rc < 0) return fail("the sound device \"" + name + "\" cannot play this format: " + snd_strerror(rc));
    d->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->wake < 0) return fail(std::string("cannot make the sound device's wake-up: ") + std::strerror(errno));
    // The null device accepts data at once, so its progress is measured on the clock.
    d->paced = snd_pcm_type(d->pcm) == SND_PCM_TYPE_NULL;
    d->rate = Format.samplesPerSec;
    // Bytes per frame: 2 channels of S16 give 4, and 2 of S24_3LE give 6.
    d->frameBytes = static_cast<std::size_t>(Format.channels) * snd_pcm_format_physical_width(*sample) / 8;
    d->done = std::move(Done);
    Impl* raw = d.get();
    // The raw pointer stays valid because Impl lives until after ~WaveOut joins this thread.
    d->thread = std::thread([raw] { raw->Run(); });
    return std::unique_ptr<WaveOut>(new WaveOut(std::move(d)));
}

WaveOut::WaveOut(std::unique_ptr<Impl> D) : d_(std::move(D)) {}

WaveOut::~WaveOut() {
    d_->Ask(Impl::Request::Quit);
    d_->thread.join();
}

// Data is read from the device thread until done or Reset, so it must stay alive until then. A
// trailing partial frame is dropped: 10 bytes at 4 per frame give 2 frames.
bool WaveOut::Write(const void* Data, std::size_t Size) {
    return d_->Ask(Impl::Request::Write, static_cast<const unsigned char*>(Data), Size / d_->frameBytes);
}

bool WaveOut::Pause() { return d_->Ask(Impl::Request::Pause); }
bool WaveOut::Restart() { return d_->Ask(Impl::Request::Restart); }
bool WaveOut::Reset() { return d_->Ask(Impl::Request::Reset); }

bool WaveOut::Busy() const {
    std::lock_guard<std::mutex> guard(d_->lock);
    return d_->out;
}

// Blocks the caller until the done handler reports the end. It returns false when parsing, opening
// or writing fails, and then it does not wait.
bool PlayWaveImage(std::string_view Image) {
    const auto wave = ParseWave(Image);
    if (!wave) return false;
    std::mutex lock;
    std::condition_variable cv;
    bool ended = false;
    auto device = WaveOut::Open(wave->format, [&] {
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        cv.notify_all();
    });
    if (!device || !device->Write(Image.data() + wave->dataOffset, wave->dataSize)) return false;
    std::unique_lock<std::mutex> guard(lock);
    cv.wait(guard, [&] { return ended; });
    return true;
}

// Reads the whole file into memory before parsing it.
bool PlayWaveFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) return false;
    const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return PlayWaveImage(image);
}

}  // namespace audio
