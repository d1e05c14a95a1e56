// Lexical joining and cleaning of paths.
#include <gtest/gtest.h>

#include "kestrum/path.hpp"

namespace kestrum {
namespace {

// A ".." removes the element before it: in "a/../../b" the first cancels "a" and the second has
// nothing left to remove, so it stays and gives "../b". Under a root the surplus is dropped
// instead, so "/../../a" gives "/a". Names that merely contain dots, such as "..." or "..a", are
// ordinary elements.
TEST(CleanPath, FollowsTheLexicalRules)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"", "."},
        {".", "."},
        {"/", "/"},
        {"//", "/"},
        {"abc", "abc"},
        {"abc/", "abc"},
        {"/abc/", "/abc"},
        {"a//b///c", "a/b/c"},
        {"///a", "/a"},
        {"./a/./b/.", "a/b"},
        {"a/b/..", "a"},
        {"a/b/../..", "."},
        {"a/b/../../..", ".."},
        {"../a", "../a"},
        {"../../a/../b", "../../b"},
        {"a/../../b", "../b"},
        {"/..", "/"},
        {"/../../a", "/a"},
        {"/a/../..", "/"},
        {"/a/b/../c/./d/", "/a/c/d"},
        {"..a/b..", "..a/b.."},
        {".../a", ".../a"},
        {"a/.b/..c/..", "a/.b"},
        {"./..", ".."},
        {"/./", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanPath(c.input), c.expected) << "input: " << c.input;
}

TEST(JoinPath, SkipsEmptyElementsAndCleans)
{
    EXPECT_EQ(joinPath({"/opt/app", "config.json"}), "/opt/app/config.json");
    EXPECT_EQ(joinPath({"/data/", "kestrum", "config.json"}), "/data/kestrum/config.json");
    EXPECT_EQ(joinPath({"//data//x//", "kestrum", "config.json"}), "/data/x/kestrum/config.json");
    EXPECT_EQ(joinPath({"", "kestrum", "", "config.json"}), "kestrum/config.json");
    EXPECT_EQ(joinPath({"rel/dir", "kestrum", "config.json"}), "rel/dir/kestrum/config.json");
    EXPECT_EQ(joinPath({"/", "config.json"}), "/config.json");
    // The ".." in the last element cancels "kestrum" from the one before, so cleaning has to act
    // on the joined text, not on each element alone.
    EXPECT_EQ(joinPath({"/home/u", ".config", "kestrum", "../x.json"}), "/home/u/.config/x.json");
    // With nothing left to join the result is empty, not the "." that cleanPath gives for empty
    // input.
    EXPECT_EQ(joinPath({"", ""}), "");
    EXPECT_EQ(joinPath({}), "");
}

TEST(DirectoryOf, DropsTheLastElement)
{
    EXPECT_EQ(directoryOf("/usr/local/bin/kestrum"), "/usr/local/bin");
    EXPECT_EQ(directoryOf("/kestrum"), "/");
    EXPECT_EQ(directoryOf("kestrum"), ".");
    EXPECT_EQ(directoryOf("a//b//kestrum"), "a/b");
    // The last element is what follows the final slash, here nothing, so "b" stays.
    EXPECT_EQ(directoryOf("/a/b/"), "/a/b");
    EXPECT_EQ(directoryOf(""), ".");
}

}  // namespace
}  // namespace kestrum
