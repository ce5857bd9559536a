// The lines the tool and the server write on standard error. Where standard error is the
// journal's stream, each line carries its syslog priority ("<3>" and the like) for the journal
// to file it by, and no time of its own, which the journal records.
#pragma once

#include <string>

enum ELogPriority { eLogFailure = 3, eLogWarning = 4, eLogNotice = 5, eLogInfo = 6, eLogDebug = 7 };

// True when JOURNAL_STREAM ("DEVICE:INODE") names the file standard error is open on; looked at
// once, the first time it is asked.
bool LogToJournal();
// The same for a given JOURNAL_STREAM value and descriptor: the tests' seam.
bool IsJournalStream(const char* journalStream, int fd);

// text (one or more lines, each ending in a newline) with the priority before each line when
// the log goes to the journal; as it is otherwise.
std::string LogLines(ELogPriority priority, const std::string& text);
// Writes LogLines(priority, "inventory-host: " + message + "\n") to standard error at once.
void LogLine(ELogPriority priority, const std::string& message);
