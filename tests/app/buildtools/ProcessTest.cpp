// CommandHelper::Process with real programs.
#include "app/buildtools/ArgumentText.h"
#include "app/buildtools/CommandHelper.h"
#include "tests/app/buildtools/BuildToolsTestPlatform.h"
#include "tests/support/CapturedLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace {

// Runs `body`; if it has not returned within `seconds`, says so and ends the test program, so
// a stall fails in seconds rather than at ctest's timeout. Ending the program closes the
// pipes, which ends the children writing into them.
void WithinSeconds(int seconds, const char* what, const std::function<void()>& body)
{
    // `body` has to return normally, since the value set after it is what releases the watchdog.
    // The wait ends as soon as that happens, so a quick body does not cost the full time.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // `finished` is captured by reference, which holds because the thread is joined before this
    // function returns.
    std::thread watchdog([&finished, seconds, what] {
        if (finished.wait_for(std::chrono::seconds(seconds)) == std::future_status::timeout) {
            std::fprintf(stderr, "watchdog: %s did not finish within %d s\n", what, seconds);
            std::fflush(stderr);
            // Leaves without running destructors or exit handlers, which might wait for the very
            // work that has stalled. The message is flushed first for the same reason.
            std::_Exit(1);
        }
    });
    body();
    // Must come before the join; the other way round, the join would wait until the time ran out
    // and the watchdog ended the program.
    done.set_value();
    watchdog.join();
}

// printf prints each argument as <argument>.
std::string Bracketed(const std::vector<std::string>& arguments)
{
    // Mirrors printf, which repeats its format until the arguments are used up: with "<%s>", the
    // arguments "a" and "b" print "<a><b>". The brackets make an empty argument visible, so { "",
    // "x" } gives "<><x>".
    std::string text;
    for (const auto& argument : arguments)
        text += "<" + argument + ">";
    return text;
}

struct SplitCase {
    std::string text;
    std::vector<std::string> arguments;
};

// Used twice, against Split itself and against what a real program receives, so both must agree.
// Backslashes count only in front of a double quote: each pair gives one backslash, and an odd one
// left over makes the quote literal. A quote in the middle of a word does not start a new
// argument, and the end of the text closes one left open.
const std::vector<SplitCase> splitCases = {
    { "a b", { "a", "b" } },
    { "  a \t b  ", { "a", "b" } },
    { R"("b c")", { "b c" } },
    { R"(a"b c"d)", { "ab cd" } },
    { R"(C:\dir\file)", { R"(C:\dir\file)" } },          // backslashes alone are literal
    { R"(a\"b)", { R"(a"b)" } },                          // 1 backslash: a literal quote
    { R"("a\\" b)", { R"(a\)", "b" } },                   // 2: one backslash, the quote closes
    { R"(a\\\"b)", { R"(a\"b)" } },                       // 3: one backslash and a literal quote
    { R"(a\\\\"b c")", { R"(a\\b c)" } },                 // 4: two, the quote opens
    { R"("" x)", { "", "x" } },                           // an empty argument
    { R"("a""b" c)", { R"(a"b)", "c" } },                 // "" inside quotes
    { R"(--pretty=format:" % H" -n 1 )", { "--pretty=format: % H", "-n", "1" } },
    { R"('single quotes' stay)", { "'single", "quotes'", "stay" } },
    { "\"unclosed quote", { "unclosed quote" } },
};

TEST(ArgumentTextTest, SplitsByTheSingleTextRules)
{
    for (const auto& c : splitCases)
        EXPECT_EQ(ArgumentText::Split(c.text), c.arguments) << c.text;
    EXPECT_TRUE(ArgumentText::Split("").empty());
    EXPECT_TRUE(ArgumentText::Split(" \t ").empty());
}

TEST(ArgumentTextTest, QuotedArgumentsReadBackWhole)
{
    // Backslashes at the end are the hard case. Put in quotes unchanged, `ends\` would turn the
    // closing quote into a literal one, so they have to be doubled there.
    for (std::string argument : { "", "plain", "with space", R"(a"b)", R"(ends\)", R"(ends\\)", R"(\"\\")",
                                  "tab\there", R"(C:\a b\)", "$(touch X)", R"(a"; touch X; ")" }) {
        EXPECT_EQ(ArgumentText::Split(ArgumentText::Quote(argument)), std::vector<std::string>{ argument }) << argument;
        // The neighbours "x" and "y" show that a word neither swallows what follows nor, when
        // empty, disappears from the list.
        EXPECT_EQ(ArgumentText::Split("x " + ArgumentText::Word(argument) + " y"),
                  (std::vector<std::string>{ "x", argument, "y" }))
            << argument;
    }
    EXPECT_EQ(ArgumentText::Word("/plain/path"), "/plain/path");
}

TEST(ProcessTest, ProgramGetsTheArgumentsAsSplit)
{
    BuildToolsTestPlatform platform;
    for (const auto& c : splitCases) {
        std::string output;
        // The format is the first argument and the text of the case follows it, so printf shows
        // the arguments exactly as the program received them.
        ASSERT_EQ(CommandHelper::Process("printf", "\"<%s>\" " + c.text, output), 0) << c.text;
        EXPECT_EQ(output, Bracketed(c.arguments)) << c.text;
    }
}

TEST(ProcessTest, OutputIsStandardOutputThenStandardError)
{
    BuildToolsTestPlatform platform;
    struct Case {
        const char* script;
        const char* output;
    };
    // The loop writes to the two streams in turn, yet the result holds all of standard output
    // before any of standard error: the order in time is not kept.
    for (const Case& c : std::initializer_list<Case>{
             { "echo err >&2; echo out", "out\nerr\n" },
             { "for i in 1 2 3; do echo o$i; echo e$i >&2; done", "o1\no2\no3\ne1\ne2\ne3\n" },
             { "echo only-error >&2", "only-error\n" },
             { "cat", "" },  // standard input is empty: cat ends at once
         }) {
        // Filled beforehand to show that Process replaces the text instead of adding to it.
        std::string output = "stale";
        // bash takes a single argument after -c as its script, so the script has to be quoted as a
        // whole.
        EXPECT_EQ(CommandHelper::Process("bash", "-c " + ArgumentText::Quote(c.script), output), 0) << c.script;
        EXPECT_EQ(output, c.output) << c.script;
    }
}

// 16 MiB on each stream, standard error first: a reader taking standard output to its end
// before looking at standard error would stall here.
TEST(ProcessTest, SixteenMebibytesOnEachStream)
{
    BuildToolsTestPlatform platform;
    // 16 << 20 is 16777216, the byte count written out in the script below; the two must change
    // together.
    const std::size_t size = 16u << 20;
    std::string output;
    // Neither an exit code nor the -1 that stands for failure, so it shows if the result was not
    // set.
    int code = -2;
    WithinSeconds(30, "Process draining 16 MiB on each stream", [&] {
        code = CommandHelper::Process(
            "bash", R"(-c "head -c 16777216 /dev/zero | tr '\0' e >&2; head -c 16777216 /dev/zero | tr '\0' o")", output);
    });
    ASSERT_EQ(code, 0);
    ASSERT_EQ(output.size(), 2 * size);
    // With the size confirmed, the first character other than "o" at index 16777216 means that the
    // first half is all standard output; the next check does the same for the "e" half.
    EXPECT_EQ(output.find_first_not_of('o'), size);
    EXPECT_EQ(output.find_first_not_of('e', size), std::string::npos);
}

TEST(ProcessTest, ExitCodeAndFailures)
{
    BuildToolsTestPlatform platform;
    CapturedLog log;
    std::string output = "stale";

    // A program that ends with a code other than 0 has still run: its code comes back as it is,
    // with its output.
    EXPECT_EQ(CommandHelper::Process("bash", R"(-c "echo bye; exit 3")", output), 3);
    EXPECT_EQ(output, "bye\n");
    EXPECT_FALSE(log.Contains(LogLevel::warning, ""));

    output = "stale";
    // A program that cannot be started gives -1, and the old text in `output` is cleared.
    EXPECT_EQ(CommandHelper::Process("college-no-such-program", "a b", output), -1);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(log.Contains(LogLevel::error, "college-no-such-program"));

    // Drops the earlier error line, so that the last check reads the log of the next run alone.
    log.Clear();
    output = "stale";
    // "$$" is the shell's own process number, so bash ends itself with SIGTERM, number 15, after
    // writing both lines. What was written before the signal is kept, though the result is -1.
    EXPECT_EQ(CommandHelper::Process("bash", R"(-c "echo partial; echo err >&2; kill -TERM $$")", output), -1);
    EXPECT_EQ(output, "partial\nerr\n");
    EXPECT_TRUE(log.Contains(LogLevel::error, "signal 15"));
}

TEST(ProcessTest, EnvironmentReferencesAreExpandedInBothTexts)
{
    BuildToolsTestPlatform platform;
    // Fixed values make the expected texts independent of the machine. The program's name comes
    // from a variable too, which shows that the first text is expanded as well as the arguments.
    ScopedEnvironment home("HOME", "/home/college");
    ScopedEnvironment program("COLLEGE_TEST_PROGRAM", "printf");
    ScopedEnvironment unset("COLLEGE_TEST_UNSET", std::nullopt);
    struct Case {
        const char* arguments;
        const char* output;
    };
    // In the third case "COLLEGE_TEST_UNSET" has no value and stays, and its second "%" then
    // starts "%HOME%", which is replaced. In the last case "%%" encloses no name and stays as it
    // is.
    for (const Case& c : std::initializer_list<Case>{
             { "%HOME%", "<HOME>/home/college" },
             { "%COLLEGE_TEST_UNSET%", "<HOME>%COLLEGE_TEST_UNSET%" },
             // An unset name's closing "%" opens the next reference.
             { "%COLLEGE_TEST_UNSET%HOME%", "<HOME>%COLLEGE_TEST_UNSET/home/college" },
             { "%HOME%/x %% 100%", "<HOME>/home/college/x<HOME>%%<HOME>100%" },
         }) {
        std::string output;
        ASSERT_EQ(CommandHelper::Process("%COLLEGE_TEST_PROGRAM%", std::string("<HOME>%s ") + c.arguments, output), 0)
            << c.arguments;
        EXPECT_EQ(output, c.output) << c.arguments;
    }
}

} // namespace
