#pragma once

#include <QString>

#include <functional>

// Which folders a run of the program or of the tool writes files into, kept
// where every later start looks, so that what a run killed in the middle of a
// write left (a hidden temporary file, a set of pages half renamed) is put
// right wherever it lies, not only in the folders the settings remember.
//
// Each process has one note of its own in the application's data folder,
// made the first time it writes a file (WholeFile::create) and naming each
// folder it writes into once, before anything is made there. The process
// holds its note locked while it lives and removes it when it ends with no
// write under way; a note nobody holds is a run that ended without finishing,
// and the next start finishes its folders and drops it. A kill leaves the
// note's lines on the disk (the system keeps what was written, whatever
// becomes of the process), so no sync is spent on it.
namespace WritesUnderWay {

// Notes that this process is about to write into `folder` (absolute, its
// links resolved) and counts a write under way until ended() is called.
// Thread-safe; a folder is written into the note once.
void began(const QString& folder);
void ended();

// Calls `finish` with each folder that runs no longer going noted, then drops
// their notes; a note whose run still holds it is left alone, and so is one
// another start is finishing now. Returns how many notes were dropped.
// Reads the note folder: on a worker.
int finishEndedRuns(const std::function<void(const QString& folder)>& finish);

// The folder the notes are kept in.
QString noteFolder();

// Steps of a write, each after it is done: a write killed at any of them
// must be finished or undone by the next start. A test stands a function in
// that stops the process at the step it chooses; nothing watches otherwise.
using StepWatcher = void (*)(const char* step);
void watchSteps(StepWatcher watcher);
void step(const char* name);

} // namespace WritesUnderWay
