// The output layer's parts, one by one: the write loop driven by a scripted system call,
// for the results a real descriptor rarely gives on demand (partial writes, interruptions,
// a write that takes nothing); the report's buffer; the error texts; and on Windows the
// report as a console is given it, in UTF-16.
#include "os_error.hpp"
#include "platform.hpp"
#include "report.hpp"
#include "write_all.hpp"
#ifdef _WIN32
#include "windows/console_text.hpp"
#endif

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The code that the scripted interruptions carry, as Linux's EINTR.
constexpr int interruption_code = 4;

WriteCall took(std::size_t units) { return {WriteCall::Status::accepted, units, 0}; }
WriteCall interrupted() { return {WriteCall::Status::interrupted, 0, interruption_code}; }
WriteCall failed(int error) { return {WriteCall::Status::failed, 0, error}; }
WriteCall no_output(int error) { return {WriteCall::Status::no_output, 0, error}; }

// `count` copies of `unit`.
template <typename Char>
std::basic_string<Char> copies(std::basic_string_view<Char> unit, std::size_t count) {
    std::basic_string<Char> text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Scripts and offers for runs of interruptions: `count` copies of `item`, and runs joined.
template <typename T> std::vector<T> times(std::size_t count, const T& item) {
    return std::vector<T>(count, item);
}
template <typename T, typename... More>
std::vector<T> joined(std::vector<T> first, const More&... more) {
    (first.insert(first.end(), more.begin(), more.end()), ...);
    return first;
}

struct LoopCase {
    const char* name;
    std::vector<WriteCall> replies;   // what the system call reports, call by call
    std::vector<std::string> offered; // what each call must be handed
    WriteOutcome::Status status;
    int error = 0;
};

void PrintTo(const LoopCase& test, std::ostream* out) { *out << test.name; }

class WriteLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(WriteLoop, HandsOnWhatIsLeftAndStopsWhereItMust) {
    const LoopCase& test = GetParam();
    std::vector<std::string> offered;
    std::size_t next = 0;
    const WriteOutcome outcome =
        write_all(std::string_view("58d\n"), [&](std::string_view rest) {
            offered.emplace_back(rest);
            // A call past the script is a loop that failed to stop: end it as a failure.
            return next < test.replies.size() ? test.replies[next++] : failed(-1);
        });
    EXPECT_EQ(offered, test.offered);
    EXPECT_EQ(outcome.status, test.status);
    EXPECT_EQ(outcome.error, test.error);
}

using Status = WriteOutcome::Status;

INSTANTIATE_TEST_SUITE_P(
    , WriteLoop,
    testing::Values(
        LoopCase{"AllAtOnce", {took(4)}, {"58d\n"}, Status::written},
        LoopCase{"PartialWritesContinueWithTheRest",
                 {took(1), took(2), took(1)},
                 {"58d\n", "8d\n", "\n"},
                 Status::written},
        LoopCase{"InterruptedWritesAreRepeated",
                 {interrupted(), took(2), interrupted(), took(2)},
                 {"58d\n", "58d\n", "d\n", "d\n"},
                 Status::written},
        // A system that interrupts every write (a seccomp filter that answers write with
        // EINTR) would keep the loop spinning: a run of interruptions that takes nothing
        // ends it with the interruption's code.
        LoopCase{"EndlessInterruptionsEndTheLoop", times(max_interruptions, interrupted()),
                 times(max_interruptions, std::string("58d\n")), Status::os_error,
                 interruption_code},
        // The bound is on interruptions in a row: a write that takes something starts the
        // count again.
        LoopCase{"ProgressStartsTheCountAgain",
                 joined(times(max_interruptions - 1, interrupted()), times(1, took(2)),
                        times(max_interruptions - 1, interrupted()), times(1, took(2))),
                 joined(times(max_interruptions, std::string("58d\n")),
                        times(max_interruptions, std::string("d\n"))),
                 Status::written},
        LoopCase{"WriteThatTakesNothingEndsTheLoop", {took(0)}, {"58d\n"}, Status::no_progress},
        LoopCase{"WriteThatTakesNothingAfterPartial",
                 {took(3), took(0)},
                 {"58d\n", "\n"},
                 Status::no_progress},
        LoopCase{"FailureEndsTheLoop", {failed(32)}, {"58d\n"}, Status::os_error, 32},
        LoopCase{"FailureAfterPartial",
                 {took(2), failed(28)},
                 {"58d\n", "d\n"},
                 Status::os_error,
                 28},
        // No output (Linux's EBADF) is no failure while nothing has gone out; once part of
        // the line has, it is a refused write, or a cut line would pass for success.
        LoopCase{"NoOutput", {no_output(9)}, {"58d\n"}, Status::no_output, 9},
        LoopCase{"NoOutputAfterPartial",
                 {took(1), no_output(9)},
                 {"58d\n", "8d\n"},
                 Status::os_error,
                 9}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteLoopEmpty, MakesNoCall) {
    int calls = 0;
    const WriteOutcome outcome = write_all(std::string_view(), [&](std::string_view) {
        ++calls;
        return took(0);
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(outcome.status, Status::written);
}

// The system's message keeps its words; the line break that Windows ends it with goes.
TEST(ErrorText, TrailingWhiteSpaceGoes) {
    EXPECT_EQ(without_trailing_space("Broken pipe"), "Broken pipe");
    EXPECT_EQ(without_trailing_space("The pipe is being closed.\r\n"),
              "The pipe is being closed.");
    EXPECT_EQ(without_trailing_space("Disk full. \t\r\n"), "Disk full.");
    EXPECT_EQ(without_trailing_space(" \r\n"), "");
}

std::string os_error_text(int code) {
    Report report;
    append_os_error(report, code);
    return std::string(report.text());
}

// The system's own words, on one line, then the code: here for EBADF and
// ERROR_INVALID_HANDLE, which every system has a message for.
TEST(ErrorText, ComesFromTheSystem) {
#ifdef _WIN32
    const int code = 6;
#else
    const int code = 9;
#endif
    const std::string text = os_error_text(code);
    EXPECT_TRUE(std::regex_match(
        text, std::regex("\\S[^\r\n]*\\S \\(os error " + std::to_string(code) + "\\)")))
        << text;
}

#ifdef _WIN32
// A code that no message table knows: the customer bit is set, so no system code has it.
TEST(ErrorText, WithoutAMessageSaysWhyTheLookupFailed) {
    EXPECT_TRUE(std::regex_match(
        os_error_text(0x2000ABCD),
        std::regex("OS Error 536914893 \\(FormatMessageW\\(\\) returned error [0-9]+\\)")))
        << os_error_text(0x2000ABCD);
}
#endif

// A report that outgrows its fixed buffer loses its end, writes nothing past it, and still
// ends its last line.
TEST(Report, StopsAtItsCapacity) {
    Report report;
    const std::string line(1000, 'x');
    for (std::size_t written = 0; written <= Report::capacity; written += line.size()) {
        report.append(line);
    }
    report.append_decimal(12345);
    EXPECT_EQ(report.text(), std::string(Report::capacity - 1, 'x') + "\n");
}

// Numbers in decimal, whatever their size, right-aligned where a width is given. (On i686
// every digit takes a 64-bit division, which the exe makes without libgcc.)
TEST(Report, WritesNumbersInDecimal) {
    struct Case {
        long long value;
        std::size_t width;
        std::string_view text;
    };
    const Case cases[] = {
        {0, 0, "0"},
        {10, 0, "10"},
        {-1, 0, "-1"},
        {7, 4, "   7"},
        {-7, 4, "  -7"},
        {12345, 4, "12345"},
        {4294967295, 0, "4294967295"},
        {4294967296, 0, "4294967296"},
        {std::numeric_limits<long long>::max(), 0, "9223372036854775807"},
        {std::numeric_limits<long long>::min(), 0, "-9223372036854775808"},
    };
    for (const Case& test : cases) {
        Report report;
        report.append_decimal(test.value, test.width);
        EXPECT_EQ(report.text(), test.text) << test.value;
    }
}

// A character that the end of the buffer would cut in two is left out whole, so that the
// report stays valid UTF-8 and converts for a console as it is.
TEST(Report, NeverCutsACharacter) {
    for (const std::string_view character : {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}) {
        for (std::size_t short_by = 1; short_by < character.size(); ++short_by) {
            Report report;
            const std::string filler(Report::capacity - 1 - character.size() + short_by, 'x');
            report.append(filler);
            report.append(character);
            EXPECT_EQ(report.text(), filler + "\n");
        }
    }
}

// Text written in place, as the system's message is, becomes part of the report.
TEST(Report, TakesTextWrittenInPlace) {
    Report report;
    report.append("before ");
    const std::string_view text = "in place";
    text.copy(report.room().data(), text.size());
    report.commit(text.size());
    report.append('.');
    EXPECT_EQ(report.text(), "before in place.");
    EXPECT_EQ(report.room().size(), Report::capacity - report.text().size());
}

// Text the program did not choose (the name it was started by) goes into the report with
// its control bytes and every byte of a malformed UTF-8 sequence as \xHH, and nothing else
// changed: a terminal is given no escape sequence, and a well-formed name stays readable.
struct EscapeCase {
    const char* name;
    std::string_view text;
    std::string_view escaped;
};

class Escaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaped, ControlBytesAndMalformedUtf8) {
    Report report;
    report.append_escaped(GetParam().text);
    EXPECT_EQ(report.text(), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    , Escaped,
    testing::Values(
        EscapeCase{"Plain", "print-token", "print-token"},
        EscapeCase{"WellFormedUtf8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                   "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        EscapeCase{"ControlBytes", "a\x1b[31mb\tc\x7f", "a\\x1b[31mb\\x09c\\x7f"},
        EscapeCase{"Nul", std::string_view("a\0b", 3), "a\\x00b"},
        EscapeCase{"StrayContinuation",
                   "\x80"
                   "a",
                   "\\x80a"},
        EscapeCase{"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
        EscapeCase{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        EscapeCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        EscapeCase{"CutShort", "a\xe2\x82", "a\\xe2\\x82"},
        // C1 controls (U+0080 to U+009F), which many terminals take as C0's escapes (U+009B
        // as ESC [), byte by byte; U+00A0 after them is text.
        EscapeCase{"C1Controls",
                   "a\xc2\x80\xc2\x9b"
                   "31m\xc2\x9f\xc2\xa0",
                   "a\\xc2\\x80\\xc2\\x9b31m\\xc2\\x9f\xc2\xa0"},
        // The direction overrides and embeddings (U+202A to U+202E) and isolates (U+2066 to
        // U+2069), which make a terminal show text in another order than it is; their
        // neighbours are text.
        EscapeCase{"DirectionControls",
                   "\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf"
                   "|\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa",
                   "\xe2\x80\xa9\\xe2\\x80\\xaa\\xe2\\x80\\xae\xe2\x80\xaf"
                   "|\xe2\x81\xa5\\xe2\\x81\\xa6\\xe2\\x81\\xa9\xe2\x81\xaa"}),
    [](const auto& info) { return std::string(info.param.name); });

// A report cut at its capacity, however the cut falls among the escapes and characters of
// escaped text: it ends on a whole one and with a line feed, and takes nothing after.
struct CutCase {
    const char* name;
    std::string_view before; // plain text ahead of the escaped text, to move the cut
    std::string_view unit;   // the escaped text, repeated past the capacity
    std::string_view shown;  // how the report shows each unit
};

void PrintTo(const CutCase& test, std::ostream* out) { *out << test.name; }

class CutReport : public testing::TestWithParam<CutCase> {};

TEST_P(CutReport, EndsOnAWholeEscapeAndALineFeed) {
    const CutCase& test = GetParam();
    Report report;
    report.append(test.before);
    report.append_escaped(copies(test.unit, Report::capacity));
    report.append("more\n");
    const std::size_t whole = (Report::capacity - 1 - test.before.size()) / test.shown.size();
    EXPECT_EQ(report.text(), std::string(test.before) + copies(test.shown, whole) + "\n");
    EXPECT_LE(report.text().size(), Report::capacity);
}

INSTANTIATE_TEST_SUITE_P(
    , CutReport,
    testing::Values(CutCase{"PlainText", "", "x", "x"},
                    CutCase{"TwoByteCharacters", "", "\xc3\xa9", "\xc3\xa9"},
                    CutCase{"ThreeByteCharactersAfterOne", "a", "\xe2\x82\xac", "\xe2\x82\xac"},
                    CutCase{"EscapesCutAtTheirLastByte", "", "\x1b", "\\x1b"},
                    CutCase{"EscapesCutAtTheirThird", "a", "\x1b", "\\x1b"},
                    CutCase{"EscapesCutAtTheirSecond", "ab", "\x1b", "\\x1b"},
                    CutCase{"EscapesThatEndAtTheCut", "abc", "\x1b", "\\x1b"},
                    CutCase{"EscapedCharacters", "", "\xc2\x9b", "\\xc2\\x9b"},
                    CutCase{"EscapedMalformedBytes", "a", "\xff", "\\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
using namespace std::string_view_literals;

// What a console is given: the report in UTF-16, whole, in one piece.
struct ConsoleCase {
    const char* name;
    std::string report;
    std::wstring units;
};

void PrintTo(const ConsoleCase& test, std::ostream* out) { *out << test.name; }

class ConsoleText : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleText, IsTheReportInUtf16) {
    EXPECT_EQ(console_text(GetParam().report), GetParam().units);
}

// A report at the buffer's full size, of characters of each UTF-8 length: never more
// units than bytes, so it converts whole.
std::string repeated(std::string_view character, std::size_t bytes) {
    std::string text;
    while (text.size() + character.size() <= bytes) {
        text += character;
    }
    return text + std::string(bytes - text.size(), 'x');
}

INSTANTIATE_TEST_SUITE_P(
    , ConsoleText,
    testing::Values(
        ConsoleCase{"Ascii", "failed printing to stdout\n", L"failed printing to stdout\n"},
        // A system message in another script, as a Russian Windows words a full disk.
        ConsoleCase{"Cyrillic",
                    "\xd0\x9d\xd0\xb5\xd0\xb4\xd0\xbe\xd1\x81\xd1\x82\xd0\xb0"
                    "\xd1\x82\xd0\xbe\xd1\x87\xd0\xbd\xd0\xbe (os error 112)",
                    L"\u041d\u0435\u0434\u043e\u0441\u0442\u0430\u0442\u043e\u0447\u043d"
                    L"\u043e (os error 112)"},
        ConsoleCase{"Japanese", "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf",
                    L"\u30c7\u30a3\u30b9\u30af"},
        // Outside the Basic Multilingual Plane: four bytes, two units (a surrogate pair).
        ConsoleCase{"FourByteCharacter",
                    "a\xf0\x9f\x98\x80"
                    "b",
                    L"a\xd83d\xde00"
                    L"b"},
        ConsoleCase{"FullSizeAscii", std::string(Report::capacity, 'x'),
                    std::wstring(Report::capacity, L'x')},
        ConsoleCase{"FullSizeTwoByte", repeated("\xc3\xa9", Report::capacity),
                    copies(L"\u00e9"sv, Report::capacity / 2)},
        ConsoleCase{"FullSizeFourByte", repeated("\xf0\x9f\x98\x80", Report::capacity),
                    copies(L"\xd83d\xde00"sv, Report::capacity / 4)}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
