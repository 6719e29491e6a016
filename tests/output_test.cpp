// The output layer's parts, one by one: the write loop driven by a scripted system call,
// for the results a real descriptor rarely gives on demand (partial writes, interruptions,
// a write that takes nothing); the report's buffer; and the error texts.
#include "output.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

WriteCall took(std::size_t units) { return {WriteCall::Status::accepted, units, 0}; }
WriteCall interrupted() { return {WriteCall::Status::interrupted, 0, 0}; }
WriteCall failed(int error) { return {WriteCall::Status::failed, 0, error}; }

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
                 28}),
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

std::string error_text(std::string_view message, int code) {
    Report report;
    append_error_code(report, message, code);
    return std::string(report.text());
}

// The system's message keeps its words; the line break that Windows ends it with goes.
TEST(ErrorText, TrailingWhiteSpaceGoesAndTheCodeFollows) {
    EXPECT_EQ(error_text("Broken pipe", 32), "Broken pipe (os error 32)");
    EXPECT_EQ(error_text("The pipe is being closed.\r\n", 232),
              "The pipe is being closed. (os error 232)");
    EXPECT_EQ(error_text("Disk full. \t\r\n", 112), "Disk full. (os error 112)");
}

std::string os_error_text(int code) {
    Report report;
    append_os_error(report, code);
    return std::string(report.text());
}

// The system's own words, on one line, then the code.
TEST(ErrorText, ComesFromTheSystem) {
    const std::string text = os_error_text(invalid_handle_error);
    EXPECT_TRUE(
        std::regex_match(text, std::regex("\\S[^\r\n]*\\S \\(os error " +
                                          std::to_string(invalid_handle_error) + "\\)")))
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

// A report that outgrows its fixed buffer loses its end, and writes nothing past it.
TEST(Report, StopsAtItsCapacity) {
    Report report;
    const std::string line(1000, 'x');
    for (std::size_t written = 0; written <= Report::capacity; written += line.size()) {
        report.append(line);
    }
    report.append_decimal(12345);
    EXPECT_EQ(report.text(), std::string(Report::capacity, 'x'));
}

} // namespace
