// cfg1030 discovery and section runs: the run order and the per-controller report lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"
#include "support/recorded_machine.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;

namespace {

// Runs recover1030 on a prepared parser frame against a recorded machine, then compares the
// command lines started and the section lists filled. The helpers build cfg1030 command lines and
// short marker texts carrying the controller number, so a report filed under the wrong controller
// shows as a mismatch. Answers have to be registered before recover1030 is called, because that
// one call does both the discovery and the section runs.
std::string Cfg1030(const std::string& arguments) { return "./lsicontroller/cfg1030 " + arguments; }

std::string Controller(int number) {
    return "Controller information\n  Controller type : LSI53C1030 #" + std::to_string(number) +
           "\n";
}
std::string Logical(int number) {
    return "Logical drive information\n  Logical drive number " + std::to_string(number) + "\n";
}
std::string Physical(int number) {
    return "Physical device information\n  Channel # " + std::to_string(number) + "\n";
}
std::string Status(int number) {
    return "Background command progress status for controller " + std::to_string(number) +
           "...\n  Current operation : Rebuild\n";
}

// Members are initialised in declaration order, so count and found1030 have to stay above parser,
// which is built from them. The parser writes its result through to count.
class Cfg1030RunsTest : public ::testing::Test {
  protected:
    // cfg1030 controllers 1 to last answer every run with its marker.
    void AnswerControllers(int last) {
        // cfg1030 numbers controllers from 1. Number last + 1 gets no answer here, which is what
        // ends discovery.
        for (int number = 1; number <= last; ++number) {
            const std::string n = std::to_string(number);
            spawn.Answer(Cfg1030("GETCONFIG " + n + " AD"), Controller(number));
            spawn.Answer(Cfg1030("GETCONFIG " + n + " LD"), Logical(number));
            spawn.Answer(Cfg1030("GETCONFIG " + n + " PD"), Physical(number));
            spawn.Answer(Cfg1030("GETSTATUS " + n), Status(number));
        }
    }

    TRecordedMachine spawn;
    unsigned int count = 0;
    bool found1030 = false;
    TPreparedFrame parser{eLsi1030, count, found1030};
};

TEST_F(Cfg1030RunsTest, TwoControllersFromIndexZero) {
    AnswerControllers(2);

    // Index 0 asks for controller 1. Numbers 1 and 2 answer, 3 does not, so the result is 2.
    EXPECT_EQ(parser.recover1030(0), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(parser.scsiScanDone);
    // Every AD run comes before the first section run; then each controller gets LD, PD and
    // GETSTATUS in turn. ElementsAre also fixes the number of runs, so a repeated one fails.
    EXPECT_THAT(
        spawn.Commands(),
        ElementsAre(Cfg1030("GETCONFIG 1 AD"), Cfg1030("GETCONFIG 2 AD"), Cfg1030("GETCONFIG 3 AD"),
                    Cfg1030("GETCONFIG 1 LD"), Cfg1030("GETCONFIG 1 PD"), Cfg1030("GETSTATUS 1"),
                    Cfg1030("GETCONFIG 2 LD"), Cfg1030("GETCONFIG 2 PD"), Cfg1030("GETSTATUS 2")));
    EXPECT_THAT(parser.controllerSections, ElementsAre(Controller(1), Controller(2)));
    EXPECT_THAT(parser.logicalSections, ElementsAre(Logical(1), Logical(2)));
    EXPECT_THAT(parser.physicalSections, ElementsAre(Physical(1), Physical(2)));
    // No enclosure run exists above, yet each controller gets an empty entry, which keeps all
    // lists equally long.
    EXPECT_THAT(parser.enclosureSections, ElementsAre("", ""));
    EXPECT_THAT(parser.statusReports, ElementsAre(Status(1), Status(2)));
}

// Controller 1 runs no background operation and prints no logical or physical report; its
// positions stay empty so that controller 2's reports stay with controller 2.
TEST_F(Cfg1030RunsTest, ReportsWithoutTheirMarkerKeepEmptyPositions) {
    AnswerControllers(2);
    // These answers replace controller 1's marker texts and leave controller 2's alone. They cover
    // text without the marker as well as no text at all.
    spawn.Answer(Cfg1030("GETCONFIG 1 LD"), "No logical drives configured\n");
    spawn.Answer(Cfg1030("GETCONFIG 1 PD"), "");
    spawn.Answer(Cfg1030("GETSTATUS 1"), "No background command in progress\n");

    EXPECT_EQ(parser.recover1030(0), 2u);
    EXPECT_THAT(parser.logicalSections, ElementsAre("", Logical(2)));
    EXPECT_THAT(parser.physicalSections, ElementsAre("", Physical(2)));
    EXPECT_THAT(parser.enclosureSections, ElementsAre("", ""));
    EXPECT_THAT(parser.statusReports, ElementsAre("", Status(2)));
}

TEST_F(Cfg1030RunsTest, DiscoveryStartsAtTheGivenIndex) {
    // Three SAS controllers came before: cfg1030 is asked for its controller 4 first.
    parser.controllerSections.assign(3, "sas");
    spawn.Answer(Cfg1030("GETCONFIG 4 AD"), Controller(4));

    // Index 3 becomes cfg1030 number 4. The result includes the three entries already present: 3 +
    // 1 = 4.
    EXPECT_EQ(parser.recover1030(3), 4u);
    EXPECT_EQ(spawn.Commands().front(), Cfg1030("GETCONFIG 4 AD"));
    // Number 5 has no answer, so discovery stops after this run.
    EXPECT_EQ(spawn.Commands()[1], Cfg1030("GETCONFIG 5 AD"));
    EXPECT_THAT(parser.controllerSections, ElementsAre("sas", "sas", "sas", Controller(4)));
}

TEST_F(Cfg1030RunsTest, IndexBeyondTheLastMakesNoControllerRun) {
    // The result is 0, not the index passed in, so a caller can't read it as 255 controllers.
    EXPECT_EQ(parser.recover1030(255), 0u);
    EXPECT_TRUE(spawn.Commands().empty());
}

TEST_F(Cfg1030RunsTest, MissingCfg1030EndsDiscoveryAtOnce) {
    EXPECT_EQ(parser.recover1030(0), 0u);
    // One unanswered run is enough: there is no retry, and without a controller no section run
    // follows.
    EXPECT_THAT(spawn.Commands(), ElementsAre(Cfg1030("GETCONFIG 1 AD")));
    EXPECT_TRUE(parser.controllerSections.empty());
}

// A second call within the run makes no controller run and repeats the section runs; the
// reports already stored for each controller stay in place.
TEST_F(Cfg1030RunsTest, RepeatedCallRepeatsOnlyTheSectionRunsAndKeepsThePositions) {
    AnswerControllers(2);
    parser.recover1030(0);
    // Drops the first call's command lines, so the list compared below holds the second call's
    // runs only.
    spawn.Clear();
    // This text still carries the status marker, so it would show up in statusReports if the
    // second call replaced or appended entries.
    spawn.Answer(Cfg1030("GETSTATUS 1"), "Background command progress status: later\n");

    // Index 2 would stand for controller 3, but no AD run appears below.
    EXPECT_EQ(parser.recover1030(2), 2u);
    EXPECT_THAT(spawn.Commands(), ElementsAre(Cfg1030("GETCONFIG 1 LD"), Cfg1030("GETCONFIG 1 PD"),
                                              Cfg1030("GETSTATUS 1"), Cfg1030("GETCONFIG 2 LD"),
                                              Cfg1030("GETCONFIG 2 PD"), Cfg1030("GETSTATUS 2")));
    EXPECT_THAT(parser.controllerSections, ElementsAre(Controller(1), Controller(2)));
    EXPECT_THAT(parser.logicalSections, ElementsAre(Logical(1), Logical(2)));
    EXPECT_THAT(parser.enclosureSections, ElementsAre("", ""));
    EXPECT_THAT(parser.statusReports, ElementsAre(Status(1), Status(2)));
}

}  // namespace
