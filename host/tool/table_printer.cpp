// Printing the storage summary of --format table.
#include "table_printer.h"

#include <cmath>
#include <cstdio>

#include "text_escaping.h"

using namespace NZORVYN20;

namespace {

// Builds the storage summary as text and adds a list of what failed while the data was gathered.
// TTableReportWriter collects instances and failed requests as they arrive; End then builds one
// model from them, has StorageTable render it and calls Flush. StorageTable goes through the
// controllers, and WriteController picks each one's volumes and devices by matching their
// controller field to its deviceID. Rows consist of TCell values, whose text is cleaned on
// construction, while colour is added only when WriteColumns writes the line.
enum EMark { eMarkNone, eMarkGood, eMarkWarning, eMarkBad };

// The text as the terminal shows it: bytes that are not UTF-8 and control characters (which
// would move the cursor or start an escape sequence) become U+FFFD.
std::string Shown(const std::string& text) {
    std::string shown;
    for (char c : IsASCII(text) ? text : ValidUTF8(text)) {
        // The cast matters where char is signed: bytes of a multibyte character would be negative,
        // compare below 0x20 and be replaced one by one.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    return shown;
}

// The mark stays apart from the text, so that column widths are measured on the text alone and
// colour can be left out at output.
struct TCell {
    std::string text;
    EMark mark = eMarkNone;
    // Cleaning happens here, before Painted adds its escape sequences; cleaning a painted text
    // would replace the ESC bytes of the colours too.
    TCell(const std::string& t = std::string(), EMark m = eMarkNone) : text(Shown(t)), mark(m) {}
};

typedef std::vector<TCell> TRow;

// The width of a text on a terminal: its UTF-8 characters.
size_t Width(const std::string& text) {
    size_t width = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so U+FFFD, three bytes long,
    // counts as one.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++width;
    return width;
}

std::string Painted(const TCell& cell, bool colour) {
    // Indexed by EMark, so the order here must follow the enum: none, good green, warning yellow,
    // bad bold red.
    static const char* const kColours[] = {"", "\033[32m", "\033[33m", "\033[1;31m"};
    if (!colour || cell.mark == eMarkNone) return cell.text;
    return kColours[cell.mark] + cell.text + "\033[0m";
}

// Rows in columns two blanks apart, indented; the last column is not padded.
void WriteColumns(std::string& out, const std::vector<TRow>& rows, bool colour,
                  const std::string& indent) {
    // A first pass finds the widest cell of each column, because no line can be padded before all
    // rows are known. Rows may differ in length; the list grows with the longest.
    std::vector<size_t> widths;
    for (const TRow& row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], Width(row[i].text));
        }
    for (const TRow& row : rows) {
        std::string line = indent;
        for (size_t i = 0; i < row.size(); ++i) {
            line += Painted(row[i], colour);
            // The padding comes from the unpainted text, since colour codes take no room on the
            // screen. In a column 8 wide, "okay" gets 8 - 4 + 2 = 6 blanks.
            if (i + 1 < row.size()) line += std::string(widths[i] - Width(row[i].text) + 2, ' ');
        }
        out += line + "\n";
    }
}

// The dash also serves as the test for an empty column in WriteController, so the two must stay
// the same.
std::string OrDash(const std::string& text) { return text.empty() ? "-" : text; }

// A size in binary units with one decimal, "-" when unknown or 0.
std::string SizeText(const std::optional<double>& bytes) {
    if (!bytes.has_value() || *bytes <= 0) return "-";
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = *bytes;
    size_t unit = 0;
    // Stops at the last unit, so larger values stay in PiB. 500107862016 bytes are divided three
    // times and give "465.8 GiB"; below 1024 the bytes are shown without a decimal.
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

TCell DiskStateCell(const TStorageDisk& disk) {
    if (!disk.state.has_value()) return TCell("-");
    const std::string words = InWords(DiskStateName(*disk.state));
    // Only hard disks are coloured; other devices show their state as plain words.
    if (!disk.HardDisk()) return TCell(words);
    if (disk.Failed()) return TCell(words, eMarkBad);
    if (disk.Resyncing()) return TCell(words, eMarkWarning);
    // A hard disk that is neither failed nor resyncing is green only when online. Others, such as
    // a hot spare or a ready disk, stay unmarked.
    return TCell(words, *disk.state == eStateOnline ? eMarkGood : eMarkNone);
}

// Volume and ratio are left out when not known: without a volume, a Rebuild at 4.19 percent reads
// "Rebuild, 4.19% complete".
std::string OperationText(const TBackgroundOperation& operation) {
    std::string text = operation.name;
    if (!operation.volume.empty()) text += " on " + operation.volume;
    if (operation.ratio.has_value()) text += ", " + PercentText(*operation.ratio) + "% complete";
    return text;
}

void WriteController(std::string& out, const TStorageModel& model,
                     const TStorageController& controller, bool colour) {
    // This line bypasses TCell, so both texts need Shown here.
    out += Shown(controller.deviceID) + "  " + Shown(OrDash(controller.model)) + "\n";
    std::vector<TRow> facts = {{TCell("Firmware"), TCell(OrDash(controller.firmware))},
                               {TCell("BIOS"), TCell(OrDash(controller.bios))}};
    // One line for each operation that runs.
    if (!controller.ide && controller.operations.empty())
        facts.push_back({TCell("Operation"), TCell("none")});
    for (const TBackgroundOperation& operation : controller.operations)
        facts.push_back({TCell("Operation"), TCell(OperationText(operation), eMarkWarning)});
    WriteColumns(out, facts, colour, "  ");

    // The header row is always present, so a size above 1 means that there is something to print.
    std::vector<TRow> volumes = {
        {TCell("Volume"), TCell("Level"), TCell("Status"), TCell("Size"), TCell("Members")}};
    for (const TStorageVolume& volume : model.volumes) {
        if (volume.controller != controller.deviceID) continue;
        // Okay is green, initializing and inactive are yellow, and any other published status is
        // red. Without a status the cell is an unmarked dash.
        const TCell status =
            volume.status.has_value()
                ? TCell(VolumeStatusName(*volume.status), volume.Degraded()       ? eMarkBad
                                                          : volume.NotInService() ? eMarkWarning
                                                                                  : eMarkGood)
                : TCell("-");
        volumes.push_back(
            {TCell(volume.deviceID),
             TCell(OrDash(volume.raidLevel.has_value() ? RaidLevelName(*volume.raidLevel)
                                                       : std::string())),
             status, TCell(SizeText(volume.sizeBytes)), TCell(OrDash(volume.members))});
    }
    for (const TIdeArray& array : model.ideArrays) {
        if (array.controller != controller.deviceID) continue;
        std::string members;
        for (long long member : array.members)
            members += (members.empty() ? "" : " ") + std::to_string(member);
        // TIdeArray holds neither status nor size: the status follows from its missing members,
        // and the size is always a dash.
        volumes.push_back(
            {TCell(array.deviceID),
             TCell(OrDash(array.raidLevel.has_value() ? IdeRaidLevelName(*array.raidLevel)
                                                      : std::string())),
             array.Degraded() ? TCell("degraded", eMarkBad) : TCell("okay", eMarkGood), TCell("-"),
             TCell(OrDash(members))});
    }
    if (volumes.size() > 1) {
        out += "\n";
        WriteColumns(out, volumes, colour, "  ");
    }

    std::vector<TRow> devices;
    if (!controller.ide) {
        devices.push_back({TCell("Device"), TCell("Encl"), TCell("Slot"), TCell("Target"),
                           TCell("Type"), TCell("Model"), TCell("Serial"), TCell("Size"),
                           TCell("State")});
        for (const TStorageDisk& disk : model.disks) {
            if (disk.controller != controller.deviceID) continue;
            devices.push_back(
                {TCell(disk.deviceID), TCell(OrDash(disk.enclosure)), TCell(OrDash(disk.slot)),
                 TCell(OrDash(disk.target)),
                 TCell(disk.deviceType.has_value() ? DeviceTypeName(*disk.deviceType) : "-"),
                 TCell(OrDash(disk.model)), TCell(OrDash(disk.serial)),
                 TCell(SizeText(disk.sizeBytes)), DiskStateCell(disk)});
        }
    } else {
        devices.push_back({TCell("Device"), TCell("Channel"), TCell("Drive"), TCell("Model"),
                           TCell("Serial"), TCell("Firmware"), TCell("Size"), TCell("State")});
        for (const TIdeDrive& drive : model.ideDrives) {
            // Empty slots are left out, whereas a drive with another id that is not present stays
            // listed in red.
            if (drive.controller != controller.deviceID || drive.EmptySlot()) continue;
            devices.push_back(
                {TCell(drive.deviceID), TCell(OrDash(drive.channel)),
                 TCell(drive.driveID.has_value() ? std::to_string(*drive.driveID) : "-"),
                 TCell(OrDash(drive.model)), TCell(OrDash(drive.serial)),
                 TCell(OrDash(drive.firmware)), TCell(SizeText(drive.sizeBytes)),
                 drive.Present() ? TCell("present", eMarkGood) : TCell("not present", eMarkBad)});
        }
    }
    // The parallel SCSI family knows no enclosures and slots: no columns of dashes for them.
    if (!controller.ide) {
        // Slot (2) goes before Encl (1), because erasing column 1 first would shift Slot to 1 and
        // leave Target at 2. Each column is judged on its own.
        for (size_t column : {2, 1}) {
            bool empty = true;
            // Starts at 1 to pass over the header, whose titles are never dashes. The erase below
            // does include the header, which keeps titles and values aligned.
            for (size_t row = 1; row < devices.size(); ++row)
                if (devices[row][column].text != "-") empty = false;
            if (empty)
                for (TRow& row : devices) row.erase(row.begin() + column);
        }
    }
    if (devices.size() > 1) {
        out += "\n";
        WriteColumns(out, devices, colour, "  ");
    }
}

}  // namespace

// Volumes and devices whose controller matches no listed deviceID do not appear. Enclosures carry
// no controller, so they follow in one table of their own.
std::string StorageTable(const TStorageModel& model, bool colour) {
    std::string out;
    for (const TStorageController& controller : model.controllers) {
        if (!out.empty()) out += "\n";
        WriteController(out, model, controller, colour);
    }
    if (!model.enclosures.empty()) {
        if (!out.empty()) out += "\n";
        std::vector<TRow> rows = {{TCell("Enclosure"), TCell("Logical ID"), TCell("Slots")}};
        for (const TStorageEnclosure& enclosure : model.enclosures)
            rows.push_back(
                {TCell(OrDash(enclosure.number)), TCell(OrDash(enclosure.logicalID)),
                 TCell(enclosure.slots.has_value() ? std::to_string(*enclosure.slots) : "-")});
        WriteColumns(out, rows, colour, "");
    }
    // Reached with empty text only when the model has neither controllers nor enclosures.
    if (out.empty()) out = "no LSI controller found\n";
    return out;
}

// Instances are only gathered here; the model needs the full set, as a later publication of an
// object replaces an earlier one.
void TTableReportWriter::Instance(const TCIMRepositoryInstance& instance) {
    KeepPublished(fInstances, instance.GetClassName(), instance.GetProperties());
}

// Successful requests leave no trace. A failed one becomes a single line naming its classes,
// separated by commas, with status and message, kept until End.
void TTableReportWriter::BeginRequest(const TRequestOutcome& request) {
    if (!request.failed) return;
    std::string classes;
    for (const std::string& name : request.classes) classes += (classes.empty() ? "" : ", ") + name;
    fProblems.push_back("request of " + classes + " failed with status " +
                        std::to_string(request.statusCode) + ": " + request.message);
}

void TTableReportWriter::End(const TReportEnd& end) {
    fText = StorageTable(TStorageModel(fInstances), fColour);
    // A report that lacks what a failed run or request would have told says so below the table,
    // naming each.
    std::vector<std::string> problems = fProblems;
    for (const TRunFailure& failure : end.utilityFailures)
        problems.push_back(FailedRunText(failure));
    if (!problems.empty()) {
        fText += "\n" + Painted(TCell("Report incomplete:", eMarkBad), fColour) + "\n";
        // Problem lines are not cells, and their messages come from outside the table, so they are
        // cleaned here.
        for (const std::string& problem : problems) fText += "  " + Shown(problem) + "\n";
    }
    // Comes last, once fText holds both the table and the problems.
    Flush();
}
