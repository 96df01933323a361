// The values the plug-in reports on their way into the AAX side: which are posted, which answer is the AAX
// side taking one, and which edit of the AAX host overtakes them.
#include "CPluginValueTakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Kind = CPluginValueTakes::Kind;

// One step of a sequence. It is either the plug-in reporting a value (Report) or the AAX host
// updating one (Classify). It carries the value the AAX side holds at that moment and what must be
// posted back.
struct Step {
    bool report; // else an update from the AAX host
    int32_t index;
    double value;
    double held; // what the AAX side holds
    // The value expected to be posted to the AAX side, or none when nothing is posted.
    std::optional<double> post;
    // Compared only for updates; reports leave it at Edit.
    Kind kind = Kind::Edit; // of an update
};

// The index defaults to 0, so single-parameter sequences leave it out.
Step Report(double value, double held, std::optional<double> post, int32_t index = 0)
{
    return {true, index, value, held, post};
}

Step Update(double value, double held, Kind kind, std::optional<double> post = std::nullopt, int32_t index = 0)
{
    return {false, index, value, held, post, kind};
}

struct TakesCase {
    const char* name;
    std::vector<Step> steps;
};

// Lets gtest name a failing case by its name instead of dumping its steps.
void PrintTo(const TakesCase& c, std::ostream* out)
{
    *out << c.name;
}

class PluginValueTakes : public testing::TestWithParam<TakesCase> {};

TEST_P(PluginValueTakes, PostAndTakeInOrder)
{
    // One object runs through all the steps, so each step sees the waiting and answered values the
    // earlier steps left.
    CPluginValueTakes takes;
    int number = 0;
    for (const Step& step : GetParam().steps) {
        const std::string where = "step " + std::to_string(number++);
        if (step.report) {
            // Report returns the value to post, or nullopt when the AAX side already holds it or
            // an earlier post is still unanswered.
            EXPECT_EQ(takes.Report(step.index, step.value, step.held), step.post) << where;
            continue;
        }
        // Classify decides whether the host's value is the answer to a post (Taken), an answer
        // overtaken by a host edit (Stale) or the host's own edit. It may also name a value to
        // post next.
        const CPluginValueTakes::Update update = takes.Classify(step.index, step.value, step.held);
        EXPECT_EQ(update.kind, step.kind) << where;
        EXPECT_EQ(update.post, step.post) << where;
    }
}

// For example, in TheLatestValueWaitsBehindTheAnswer 0.4 is posted and 0.6 and 0.7 wait. The
// host's 0.4 is Taken and only the latest, 0.7, is posted next, so 0.6 is dropped. Test names come
// from each case's name.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PluginValueTakes,
    testing::Values(
        TakesCase{"AValueTheAaxSideHoldsIsNotPosted", {Report(0.5, 0.5, std::nullopt)}},
        TakesCase{"AnAnsweredValueIsTakenOnce",
                  {Report(0.4, 0.8, 0.4), Update(0.4, 0.8, Kind::Taken), Update(0.4, 0.4, Kind::Edit)}},
        TakesCase{"TheLatestValueWaitsBehindTheAnswer",
                  {Report(0.4, 0.8, 0.4), Report(0.6, 0.8, std::nullopt), Report(0.7, 0.8, std::nullopt),
                   Update(0.4, 0.8, Kind::Taken, 0.7), Update(0.7, 0.4, Kind::Taken)}},
        TakesCase{"AnEditOvertakesTheWaitingValuesAndIsPostedBack",
                  {Report(0.4, 0.8, 0.4), Report(0.6, 0.8, std::nullopt), Update(0.9, 0.8, Kind::Edit),
                   Update(0.4, 0.9, Kind::Stale, 0.9), Update(0.9, 0.9, Kind::Taken)}},
        TakesCase{"AValueReportedAfterTheEditFollowsTheStaleAnswer",
                  {Report(0.4, 0.8, 0.4), Update(0.9, 0.8, Kind::Edit), Report(0.3, 0.9, std::nullopt),
                   Update(0.4, 0.9, Kind::Stale, 0.3), Update(0.3, 0.9, Kind::Taken)}},
        TakesCase{"EachParameterWaitsOnItsOwn",
                  {Report(0.4, 0.8, 0.4, 0), Report(0.6, 0.0, 0.6, 1), Update(0.6, 0.0, Kind::Taken, std::nullopt, 1),
                   Update(0.4, 0.8, Kind::Taken, std::nullopt, 0)}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
