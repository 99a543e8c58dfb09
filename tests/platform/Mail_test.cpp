/*
 * Tests the mail module's three jobs: cleaning addresses, building MIME text, and delivering a
 * message either through a sending program or a compose helper. Built messages are written to a
 * file and read back by testkit::MimeSummary, an outside MIME parser, so the checks rest on what a
 * real parser sees rather than on the exact bytes. SendTest and ComposeTest put fake programs in a
 * temporary home; ComposeTest also puts that home's bin first on PATH. Tests that shorten the
 * global send or compose wait set it back to its default before they end.
 */
#include "platform/Mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <chrono>
#include <string>
#include <vector>

#include "tests/testkit/FakeMail.h"
#include "tests/testkit/TestKit.h"
#include "tests/testkit/Wave.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using mail::Result;

// Hex turns raw bytes into hex text so binary parts compare as printable strings.
std::string Hex(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

// Only an optional SMTP: prefix in either case is removed. Anything that is empty after that, or
// has a line break, space, angle bracket, comma, quote, bracket literal or control byte, or
// another address type's prefix, yields nullopt.
TEST(PlainAddress, TakesOffTheTypeAndRefusesWhatCouldBreakAHeader) {
    struct Case {
        const char* address;
        std::optional<std::string> plain;
    };
    const Case cases[] = {
        {"SMTP:anna@example.org", "anna@example.org"},
        {"smtp:anna@example.org", "anna@example.org"},
        {"anna@example.org", "anna@example.org"},
        {"root", "root"},
        {"anna.b+voice@mail.example.org", "anna.b+voice@mail.example.org"},
        {"SMTP:", std::nullopt},
        {"", std::nullopt},
        {"SMTP:anna@example.org\nBcc: eve@example.org", std::nullopt},
        {"anna@example.org\r", std::nullopt},
        {"anna @example.org", std::nullopt},
        {"Anna <anna@example.org>", std::nullopt},
        {"anna@example.org, eve@example.org", std::nullopt},
        {"X400:c=de;a=x", std::nullopt},
        {"\"anna\"@example.org", std::nullopt},
        {"anna@[10.0.0.1]", std::nullopt},
        {"anna\x7f@example.org", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mail::PlainAddress(c.address), c.plain) << c.address;
}

class MailTest : public ::testing::Test {
protected:
    testkit::TempHome home_;
    std::string Path(const std::string& name) const { return home_.Path() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        testkit::WriteFile(Path(name), bytes);
        return Path(name);
    }
    // Parse writes the text to message.eml and returns the parser's summary; an empty summary
    // means the parser could not read it.
    QJsonObject Parse(const std::string& text) const {
        testkit::WriteFile(Path("message.eml"), text);
        const auto summary = testkit::MimeSummary(Path("message.eml"));
        EXPECT_FALSE(summary.isEmpty()) << "python3 could not read the message";
        return summary;
    }
};

// The text part comes first and each attachment follows in order, so three parts are expected for
// two attachments.
TEST_F(MailTest, FormatMimeIsReadByAMimeParserAsWritten) {
    const std::string wav = testkit::MessageWav(1000);
    // The binary holds a zero byte, CR LF, a lone dot line and a copy of the boundary, all of
    // which must survive the encoding unchanged.
    const std::string binary = std::string("\0\x01\xff\r\n.\n--=_b\n", 12);
    const std::vector<mail::Part> parts = {{"Voic0002.wav", "audio/x-wav", wav},
                                           {"Grüße 1.bin", "application/octet-stream", binary}};
    // The boundary =_b is passed in so the output is deterministic; the recipient pair gives a
    // display name and an address.
    const std::string text = mail::FormatMime("Murmel", "Murmel in Attachment", {{"anna@example.org", "anna@example.org"}},
                                              parts, "Thu, 10 Dec 2026 10:20:30 +0100", "=_b");
    // No CR may appear anywhere: line ends are LF only.
    EXPECT_EQ(text.find('\r'), std::string::npos) << "a sendmail program reads LF line ends";
    const auto m = Parse(text);
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    EXPECT_EQ(Str(m["headers"]["Subject"]), "Murmel");
    EXPECT_EQ(Str(m["headers"]["MIME-Version"]), "1.0");
    EXPECT_EQ(Str(m["headers"]["Date"]), "Thu, 10 Dec 2026 10:20:30 +0100");
    EXPECT_EQ(m["to"].toArray(), QJsonArray({"anna@example.org"}));
    ASSERT_TRUE(m["multipart"].toBool());
    const auto p = m["parts"].toArray();
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(Str(p[0]["type"]), "text/plain");
    EXPECT_EQ(Str(p[0]["hex"]), Hex("Murmel in Attachment"));
    EXPECT_EQ(Str(p[1]["type"]), "audio/x-wav");
    EXPECT_EQ(Str(p[1]["disposition"]), "attachment");
    EXPECT_EQ(Str(p[1]["filename"]), "Voic0002.wav");
    EXPECT_EQ(Str(p[1]["hex"]), Hex(wav));
    // A non-ASCII filename with a space must come back exactly.
    EXPECT_EQ(Str(p[2]["filename"]), "Grüße 1.bin");
    EXPECT_EQ(Str(p[2]["hex"]), Hex(binary));
    for (const auto& part : p) EXPECT_TRUE(part.toObject()["defects"].toArray().isEmpty());
}

// CR LF and lone CR in the body both become LF, and non-ASCII text is sent as utf-8.
TEST_F(MailTest, FormatMimeEncodesTextThatIsNotPlainAscii) {
    const std::string body = "Grüße\r\naus Köln\rEnde";
    // The subject carries a newline followed by a Bcc line; only the first line is kept, so no Bcc
    // header appears.
    const auto m = Parse(mail::FormatMime("Nachricht für Anna\nBcc: eve@example.org", body,
                                          {{"Anna \"A\" Müller", "anna@example.org"}, {"bob@example.org", "bob@example.org"}},
                                          {}, "", "=_b"));
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    EXPECT_EQ(Str(m["headers"]["Subject"]), "Nachricht für Anna") << "a subject keeps its first line only";
    EXPECT_FALSE(m["headers"].toObject().contains("Bcc"));
    // An empty date string leaves out the Date header.
    EXPECT_FALSE(m["headers"].toObject().contains("Date"));
    EXPECT_EQ(m["to"].toArray(), QJsonArray({"anna@example.org", "bob@example.org"}));
    // A display name with quotes and non-ASCII letters must come back unchanged.
    EXPECT_EQ(Str(m["to_names"][0]), "Anna \"A\" Müller");
    EXPECT_FALSE(m["multipart"].toBool()) << "without attachments the message is its text";
    EXPECT_EQ(Str(m["parts"][0]["charset"]), "utf-8");
    EXPECT_EQ(Str(m["parts"][0]["hex"]), Hex("Grüße\naus Köln\nEnde"));
    // Plain text stays readable in the message itself.
    const std::string plain = mail::FormatMime("s", "line 1\r\nline 2", {}, {}, "", "=_b");
    EXPECT_NE(plain.find("\nline 1\nline 2\n"), std::string::npos) << plain;
}

class SendTest : public MailTest {
protected:
    // A fresh fake sending program is made in the temporary home for each test; it records each
    // message it receives and the arguments it was started with.
    void SetUp() override { fake_ = std::make_unique<testkit::FakeSendmail>(Path("sendmail")); }
    std::unique_ptr<testkit::FakeSendmail> fake_;
};

TEST_F(SendTest, HandsTheMessageToTheSendingProgramWithTheRecipientInItsHeaders) {
    const std::string newest = testkit::MessageWav(800);
    const std::string older = testkit::MessageWav(400);
    // The recipient's address carries the SMTP: prefix, which Send removes. The second attachment
    // has an empty display name.
    const mail::Message message{"Murmel", "Murmel in Attachment", {{"anna@example.org", "SMTP:anna@example.org"}},
                                {{Write("Voic0008.wav", newest), "Voic0008.wav"}, {Write("Voic0007.wav", older), ""}}};
    ASSERT_EQ(mail::Send(message), Result::Done);
    ASSERT_EQ(fake_->Messages().size(), 1u);
    // The sending program is started with -i and -t, so it takes recipients from the headers.
    EXPECT_EQ(fake_->Arguments()[0], (std::vector<std::string>{"-i", "-t"}));
    const auto m = testkit::MimeSummary(fake_->Messages()[0]);
    EXPECT_TRUE(m["defects"].toArray().isEmpty());
    EXPECT_EQ(m["to"].toArray(), QJsonArray({"anna@example.org"}));
    EXPECT_EQ(Str(m["headers"]["Subject"]), "Murmel");
    // Send fills in a Date header itself.
    EXPECT_FALSE(Str(m["headers"]["Date"]).empty());
    const auto p = m["parts"].toArray();
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(Str(p[1]["filename"]), "Voic0008.wav");
    EXPECT_EQ(Str(p[1]["type"]), "audio/x-wav");
    EXPECT_EQ(Str(p[1]["hex"]), Hex(newest));
    EXPECT_EQ(Str(p[2]["filename"]), "Voic0007.wav") << "without a display name the file's own name";
    EXPECT_EQ(Str(p[2]["hex"]), Hex(older));
}

// Each bad message is refused before the program runs: the fake records no message until the good
// one is sent.
TEST_F(SendTest, ReportsEachFailureAndRunsNothingForABadMessage) {
    const std::string wav = Write("Voic0001.wav", testkit::MessageWav(10));
    const mail::Message good{"Murmel", "x", {{"a@example.org", "SMTP:a@example.org"}}, {{wav, ""}}};
    mail::Message noAddress = good;
    // An address that is empty after the SMTP: prefix is removed is a BadRecipient, and so is an
    // empty recipient list.
    noAddress.to = {{"", "SMTP:"}};
    EXPECT_EQ(mail::Send(noAddress), Result::BadRecipient);
    mail::Message nobody = good;
    nobody.to.clear();
    EXPECT_EQ(mail::Send(nobody), Result::BadRecipient);
    mail::Message injected = good;
    // A line break in an address would add a header, so the address is refused.
    injected.to = {{"x", "SMTP:a@example.org\nBcc: eve@example.org"}};
    EXPECT_EQ(mail::Send(injected), Result::BadRecipient);
    mail::Message missing = good;
    // An attachment whose file does not exist makes the whole message a BadAttachment.
    missing.attachments.push_back({Path("Voic0002.wav"), ""});
    EXPECT_EQ(mail::Send(missing), Result::BadAttachment);
    EXPECT_TRUE(fake_->Messages().empty());

    // A non-zero exit from the sending program is Failed, even though the program received the
    // message.
    fake_->ExitWith(75);
    EXPECT_EQ(mail::Send(good), Result::Failed);
    EXPECT_EQ(fake_->Messages().size(), 1u);

    // Pointing PELLOW_SENDMAIL at a missing file leaves no route.
    testkit::ScopedEnv gone("PELLOW_SENDMAIL", Path("no-such-sendmail"));
    EXPECT_EQ(mail::Send(good), Result::NoRoute);
}

TEST_F(SendTest, ASendingProgramThatNeverEndsFailsAfterTheWait) {
    // The default wait is 60 seconds.
    EXPECT_EQ(mail::SendWait(), 60000ms);
    // The script never reads its input and sleeps far longer than the 300 ms wait, so Send must
    // give up on the wait, not on the sleep.
    testkit::WriteFile(Path("slow-sendmail"), "#!/bin/sh\nexec sleep 30\n");
    chmod(Path("slow-sendmail").c_str(), 0755);
    testkit::ScopedEnv slow("PELLOW_SENDMAIL", Path("slow-sendmail"));
    mail::SetSendWait(300ms);
    const auto before = Clock::now();
    EXPECT_EQ(mail::Send({"s", "b", {{"", "a@example.org"}}, {}}), Result::Failed);
    mail::SetSendWait(60000ms);
    // The bound of 5 seconds is well below the 30-second sleep, so passing shows the program was
    // abandoned after the wait.
    EXPECT_LT(Clock::now() - before, 5s);
}

// A program that takes the message only in part, or not at all, before it
// ends or stalls: its own ending decides, and neither the pipe it left nor a
// message larger than the pipe holds ends or holds up the sender.
TEST_F(SendTest, AProgramThatDoesNotReadTheMessageIsJudgedByItsEnding) {
    struct Case {
        const char* script;
        Result result;
    };
    // The cases are: exit 75 without reading gives Failed, exit 0 gives Done, reading 100 bytes
    // then exit 0 gives Done, and a sleep past the 1000 ms wait gives Failed.
    const Case cases[] = {
        {"#!/bin/sh\nexit 75\n", Result::Failed},
        {"#!/bin/sh\nexit 0\n", Result::Done},
        {"#!/bin/sh\nhead -c 100 > /dev/null\nexit 0\n", Result::Done},
        {"#!/bin/sh\nexec sleep 30\n", Result::Failed},
    };
    // Far more than a pipe holds, in one attachment.
    const std::string wav = Write("Voic0009.wav", testkit::MessageWav(400000));
    mail::SetSendWait(1000ms);
    for (const auto& c : cases) {
        testkit::WriteFile(Path("partial-sendmail"), c.script);
        chmod(Path("partial-sendmail").c_str(), 0755);
        testkit::ScopedEnv partial("PELLOW_SENDMAIL", Path("partial-sendmail"));
        const auto before = Clock::now();
        EXPECT_EQ(mail::Send({"s", "b", {{"", "a@example.org"}}, {{wav, ""}}}), c.result) << c.script;
        // Every case must finish within 5 seconds, whether the program exits early or stalls.
        EXPECT_LT(Clock::now() - before, 5s) << c.script;
    }
    mail::SetSendWait(60000ms);
}

class ComposeTest : public MailTest {
protected:
    std::string Bin() const { return Path("bin"); }
    // The home's bin folder comes first on PATH, so the fake composer written there is the one
    // found.
    testkit::ScopedEnv path_{"PATH", home_.Path() + "/bin:/usr/bin:/bin"};
};

// The composer receives --utf8, subject, body and one --attach per file, in that order.
TEST_F(ComposeTest, OpensTheMailProgramWithSubjectBodyAndAttachment) {
    testkit::WriteFakeComposer(Bin(), 0);
    const std::string wav = Write("Voic0003.wav", testkit::MessageWav(10));
    EXPECT_EQ(mail::Compose({"Murmel", "Murmel in Attachment", {}, {{wav, "Voic0003.wav"}}}), Result::Done);
    // The first address starts with a dash once SMTP: is removed.
    EXPECT_EQ(mail::Compose({"s", "b", {{"", "SMTP:-x@example.org"}, {"", "b@example.org"}}, {}}), Result::Done);
    const auto runs = testkit::ComposerRuns(Bin());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"--utf8", "--subject", "Murmel", "--body", "Murmel in Attachment",
                                                 "--attach", wav}));
    // Recipients are joined by commas into one mailto: argument, so a leading dash cannot be read
    // as an option.
    EXPECT_EQ(runs[1].back(), "mailto:-x@example.org,b@example.org") << "addresses never pass for options";
}

TEST_F(ComposeTest, AFailingHelperOrNoneIsReported) {
    // A composer that exits with 3 gives Failed.
    testkit::WriteFakeComposer(Bin(), 3);
    EXPECT_EQ(mail::Compose({"s", "b", {}, {}}), Result::Failed);
    // A missing attachment gives BadAttachment, not the helper's failure.
    EXPECT_EQ(mail::Compose({"s", "b", {}, {{Path("gone.wav"), ""}}}), Result::BadAttachment);
    testkit::ScopedEnv bare("PATH", Path("empty"));
    // With PATH set to an empty folder no composer is found, ComposeProgram returns an empty
    // string, and Compose reports NoRoute.
    EXPECT_EQ(mail::ComposeProgram(), "");
    EXPECT_EQ(mail::Compose({"s", "b", {}, {}}), Result::NoRoute);
}

TEST_F(ComposeTest, AHelperThatStaysIsTheMailProgramRunningOn) {
    // The default compose wait is 3 seconds.
    EXPECT_EQ(mail::ComposeWait(), 3000ms);
    testkit::WriteFakeComposer(Bin(), 1, 2);
    mail::SetComposeWait(200ms);
    const auto before = Clock::now();
    // A helper that is still running when the 200 ms wait ends counts as Done, and the call must
    // return in under 1.5 seconds.
    EXPECT_EQ(mail::Compose({"s", "b", {}, {}}), Result::Done);
    mail::SetComposeWait(3000ms);
    EXPECT_LT(Clock::now() - before, 1500ms);
}

// Available is true when either a composer on PATH or the sending program exists.
TEST_F(ComposeTest, AvailableWhenEitherRouteExists) {
    testkit::ScopedEnv only("PATH", Bin());
    testkit::ScopedEnv noSendmail("PELLOW_SENDMAIL", Path("no-such-sendmail"));
    EXPECT_FALSE(mail::Available());
    testkit::WriteFakeComposer(Bin(), 0);
    EXPECT_TRUE(mail::Available());
    testkit::ScopedEnv bare("PATH", Path("empty"));
    EXPECT_FALSE(mail::Available());
    // Making the fake sending program is enough to make mail available again while PATH is still
    // bare.
    testkit::FakeSendmail fake(Path("sendmail"));
    EXPECT_TRUE(mail::Available());
}

}  // namespace
