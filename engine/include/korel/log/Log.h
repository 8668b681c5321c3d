#pragma once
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
