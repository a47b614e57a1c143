#pragma once
// The in-process video converter: a command line of the classic converter
// program (input, output and their options) run as a function call on the
// caller's thread. It makes the H.264/AAC MP4 files of imported videos and their
// JPEG poster frames.

#include <QStringList>

#include <functional>

// Hears how a conversion goes; every message comes on the converting thread.
// Each has an empty default, so a delegate answers only what it cares about.
class FFVideoConvertDelegate
{
public:
    virtual ~FFVideoConvertDelegate();
    // The command line was accepted; the conversion is about to be set up.
    virtual void beginConvert() {}
    // Seconds of output written so far: at most twice a second and once at the end.
    // 1e10 while no output time is known yet; never below 0.01 otherwise.
    virtual void reportProgress(float seconds);
    // The conversion succeeded (sent before the run's clean-up).
    virtual void endConvert() {}
};

namespace bw::converter {

// What ffmain() answers.
enum Status : int {
    Succeeded = 0, // converted, or an information option printed what it prints
    Failed = 1,    // the command line, an input, an output, a codec or a write failed
    Cancelled = 2, // the cancel test said so after a packet: no trailer was written
};

// Answers whether the run should stop. Without one, a run stops when the calling
// QThread has been asked to stop (QThread::requestInterruption()).
using CancelTest = std::function<bool()>;

} // namespace bw::converter

// Runs one conversion on the calling thread and answers a bw::converter::Status.
// argv[0] is the program name slot (ignored); then the classic converter's options:
// "-i <file>" names the input, every other non-option argument is the output file,
// and the options between apply to the next input or output. The output is replaced
// without a question. The cancel test runs after every packet read from the input;
// a cancelled run leaves what it wrote so far without the file's closing index.
// Failures are written to the log in the classic program's words. One run at a time
// in the whole process: a second caller waits until the running one has returned.
// No run ends the process, installs a signal handler or reads standard input.
int ffmain(FFVideoConvertDelegate *delegate, int argc, const char *const *argv,
           const bw::converter::CancelTest &cancelled = {});

namespace bw::converter {

// ffmain() on a list of arguments (element 0 the program name slot), each handed
// over as its own UTF-8 copy.
int run(FFVideoConvertDelegate *delegate, const QStringList &arguments, const CancelTest &cancelled = {});

} // namespace bw::converter
