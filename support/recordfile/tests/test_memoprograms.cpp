// One memo file written by two programs, and after a program that wrote
// memos ended without closing it. A memo goes past every block in use,
// whoever wrote it: no memo takes the blocks of another. Before, each
// program wrote at the next free block it read at opening, over the
// other's memos, and the first memos of a killed program were written
// over by the next program to write one.
#include "ztest.h"
#include "zinternal.h"
#include "zprogram.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace zt;
using namespace zentar;

namespace memoprograms {

// Texts of one to three blocks, told apart by program and number, in
// lines short enough to read back as written.
std::string textOf(char program, int n)
{
    std::string t = std::string(1, program) + std::to_string(n) + ":";
    for (int line = 0; line < 1 + (n % 3) * 10; ++line)
        t += std::string(50, char('a' + (n + line) % 26)) + "\r\n";
    return t;
}

int blockOf(const char* field)
{
    int b = 0;
    for (int i = 0; i < 10; ++i)
        if (field[i] != ' ')
            b = b * 10 + (field[i] - '0');
    return b;
}

std::string fieldOf(int block)
{
    std::string digits = std::to_string(block);
    return std::string(10 - digits.size(), ' ') + digits;
}

// Another program writing memos: 'o' opens the file, 'w' writes its next
// memo (answering its first block, or minus the failure), 'c' closes it.
struct MemoProgram : Program {
    MemoProgram(const std::string& file, char name) : Program(serve(file, name)) {}
    static std::function<int(char)> serve(const std::string& file, char name)
    {
        return [file, name, h = DBHANDLE(nullptr), n = 0](char what) mutable {
            switch (what) {
            case 'o': return memoOpen(file.c_str(), &h);
            case 'w': {
                char field[10];
                const int rc = memoWrite(h, textOf(name, ++n).c_str(), field);
                return rc ? -rc : blockOf(field);
            }
            case 'c': return memoClose(h);
            }
            return -99;
        };
    }
};

// Every memo, read through a new handle, is the text written.
void expectMemos(const std::string& file, const std::map<int, std::string>& memos)
{
    DBHANDLE h = nullptr;
    ASSERT_EQ(memoOpen(file.c_str(), &h), 0);
    std::string text(kMemoMaxText + 2, '\0');
    for (const auto& [block, want] : memos) {
        ASSERT_EQ(memoRead(h, fieldOf(block).c_str(), &text[0]), 0) << block;
        EXPECT_EQ(std::string(text.c_str()), want) << "memo at block " << block;
    }
    EXPECT_EQ(memoClose(h), 0);
}

TEST(MemoTwoPrograms, MemosWrittenInTurnKeepTheirBlocks)
{
    const std::string file = path("shared.dbt");
    ASSERT_EQ(memoCreate(file.c_str()), 0);
    MemoProgram other(file, 'B');
    ASSERT_EQ(other.call('o'), 0);
    DBHANDLE h = nullptr;
    ASSERT_EQ(memoOpen(file.c_str(), &h), 0);
    std::map<int, std::string> memos;
    for (int n = 1; n <= 12; ++n) {
        char field[10];
        ASSERT_EQ(memoWrite(h, textOf('A', n).c_str(), field), 0);
        EXPECT_TRUE(memos.emplace(blockOf(field), textOf('A', n)).second) << "block taken twice";
        const int b = other.call('w');
        ASSERT_GT(b, 0);
        EXPECT_TRUE(memos.emplace(b, textOf('B', n)).second) << "block taken twice";
    }
    // Either closes first: the next free block on disk lies past all of
    // them.
    EXPECT_EQ(other.call('c'), 0);
    EXPECT_EQ(memoClose(h), 0);
    expectMemos(file, memos);
    ASSERT_EQ(memoOpen(file.c_str(), &h), 0);
    char field[10];
    ASSERT_EQ(memoWrite(h, "after both", field), 0);
    EXPECT_GT(blockOf(field), memos.rbegin()->first);
    EXPECT_EQ(memoClose(h), 0);
    EXPECT_EQ(zLiveBlocks(), 0u);
}

TEST(MemoTwoPrograms, AKilledProgramsMemosAreNotWrittenOver)
{
    const std::string file = path("killed.dbt");
    ASSERT_EQ(memoCreate(file.c_str()), 0);
    std::map<int, std::string> memos;
    {
        MemoProgram killed(file, 'K');
        ASSERT_EQ(killed.call('o'), 0);
        for (int n = 1; n <= 4; ++n) {
            const int b = killed.call('w');
            ASSERT_GT(b, 0);
            memos.emplace(b, textOf('K', n));
        }
        killed.kill();
    }
    EXPECT_EQ(u32(bytes(file), 0), 1u) << "the next free block of its opening";
    DBHANDLE h = nullptr;
    ASSERT_EQ(memoOpen(file.c_str(), &h), 0);
    for (int n = 1; n <= 4; ++n) {
        char field[10];
        ASSERT_EQ(memoWrite(h, textOf('A', n).c_str(), field), 0);
        EXPECT_TRUE(memos.emplace(blockOf(field), textOf('A', n)).second) << "block taken twice";
    }
    EXPECT_EQ(memoClose(h), 0);
    expectMemos(file, memos);
    EXPECT_EQ(zLiveBlocks(), 0u);
}

}  // namespace memoprograms
