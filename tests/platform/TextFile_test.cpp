/*
 * Checks textfile::Open, WriteLine and Close. The second argument of Open chooses between
 * appending to and emptying the file. Each line ends in CRLF and reaches the disk at once.
 * Failures give nullptr or false, and Close accepts nullptr.
 */
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/testkit/TestKit.h"

namespace {

TEST(TextFileTest, LinesEndInCrLfAndReachTheFileAtOnce) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/log.txt";
    testkit::WriteFile(path, "old\r\n");
    // With false the old content stays and new lines follow it.
    std::FILE* f = textfile::Open(path, false);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(textfile::WriteLine(f, "one"));
    // Flushed with the line, while the file is still open.
    EXPECT_EQ(testkit::ReadFile(path), "old\r\none\r\n");
    textfile::Close(f);

    // With true the file is emptied as soon as it is opened.
    f = textfile::Open(path, true);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(testkit::ReadFile(path), "");
    EXPECT_TRUE(textfile::WriteLine(f, ""));
    textfile::Close(f);
    EXPECT_EQ(testkit::ReadFile(path), "\r\n");
}

TEST(TextFileTest, WhatCannotBeOpenedOrWrittenSaysSo) {
    testkit::TempHome home;
    EXPECT_EQ(textfile::Open("", false), nullptr);
    EXPECT_EQ(textfile::Open(home.Path() + "/no-such-folder/log.txt", true), nullptr);
    EXPECT_EQ(textfile::Open(home.Path(), false), nullptr);  // a folder
    EXPECT_FALSE(textfile::WriteLine(nullptr, "x"));
    textfile::Close(nullptr);
    // /dev/full opens, but every write fails for lack of space, so WriteLine returns false.
    std::FILE* full = textfile::Open("/dev/full", false);
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(textfile::WriteLine(full, "x"));
    textfile::Close(full);
}

}  // namespace
