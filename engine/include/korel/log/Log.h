#pragma once
// How the engine reports a failure; every service keeps to one of three answers.
//
// - It throws when the call cannot give what it promises and the caller is the one to decide what follows: a
//   destroyed object used through a reference (MissingReferenceError), the Java bridge, native libraries, code
//   modules and reflection, file and digest input and output, JSON reading, and a call made out of order
//   (std::logic_error). The system's code catches these where its own rules say so. Parsers inside a service may
//   throw to its edge, which turns the error into one of the answers below.
// - It logs and answers none (null, false, an empty value or handle) when a request is refused or its input is
//   bad, and the state stays as it was: a second single-instance component, a routine on an inactive object, a
//   scene, archive or resource that is missing or malformed, a bad settings member (its default is used). The log
//   line names the object and says why. An error thrown inside a routine or a start-up operation is logged as an
//   error with its message; that one ends and the others run on.
// - It answers with an error text when the caller reads the outcome itself: web requests, which finish later
//   (WebRequest::error()), and the parsers a caller runs on bytes of its own, image decoding and the archive table
//   (an error string beside an empty result). These do not log; the caller says what the failure means to it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korel {

enum class LogLevel { Info, Warning, Error };
const char* LogLevelName(LogLevel level);  // "info", "warning", "error"

using LogSink = std::function<void(LogLevel, const std::string&)>;

// The engine's log. Lines are passed to every sink exactly as given.
class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    static int AddSink(LogSink sink);
    static void RemoveSink(int id);
    // Console sink on by default; tests switch it off to keep their output short.
    static void SetConsole(bool on);
    // Appends "level<TAB>text" lines to a file. False when the file cannot be opened.
    static bool AddFileSink(const std::string& path);
    static void Clear();
};

struct LogEntry {
    LogLevel level;
    std::string text;
    bool operator==(const LogEntry&) const = default;
};

// Captures every line while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogEntry>& entries() const { return m_entries; }
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view text) const;            // exact line
    bool ContainsPart(std::string_view part) const;        // any line holding `part`
    size_t Count(std::string_view text) const;
    int IndexOf(std::string_view text) const;              // -1 when absent
    void Clear() { m_entries.clear(); }

private:
    int m_sink;
    std::vector<LogEntry> m_entries;
};

}  // namespace korel
