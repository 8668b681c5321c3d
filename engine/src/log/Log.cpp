/*
 * Sends each log line to standard output, if switched on, and then to the registered sinks in the
 * order they were added. Files and LogCapture are ordinary sinks, so Clear disconnects them too,
 * while the console setting stays.
 */
#include <korel/log/Log.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

namespace korel {

namespace {
struct LogState {
    std::map<int, LogSink> sinks;
    int next = 1;
    bool console = true;
};
LogState& L()
{
    static auto* s = new LogState();
    return *s;
}
}  // namespace

const char* LogLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text)
{
    // A string_view need not end in a null, which the %s below requires.
    std::string line(text);
    if (L().console) {
        if (level == LogLevel::Info)
            std::fprintf(stdout, "%s\n", line.c_str());
        else
            std::fprintf(stdout, "[%s] %s\n", LogLevelName(level), line.c_str());
        std::fflush(stdout);
    }
    // A sink may add or remove sinks while it runs.
    auto sinks = L().sinks;
    // Walks a copy, so a sink removed during this loop still gets the current line and one added
    // gets only later ones.
    for (auto& [id, sink] : sinks) sink(level, line);
}

// Ids count up and are not reused, so removing an old id cannot hit a newer sink.
int Log::AddSink(LogSink sink)
{
    int id = L().next++;
    L().sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) { L().sinks.erase(id); }
void Log::SetConsole(bool on) { L().console = on; }

bool Log::AddFileSink(const std::string& path)
{
    // Shared because Write copies the sinks and a stream cannot be copied; the file closes when
    // the last copy goes.
    auto file = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::app);
    if (!*file) return false;
    AddSink([file](LogLevel level, const std::string& text) {
        *file << LogLevelName(level) << '\t' << text << '\n';
        file->flush();
    });
    return true;
}

void Log::Clear() { L().sinks.clear(); }

LogCapture::LogCapture()
{
    // The sink holds this object's address, so the capture must stay in place until its destructor
    // removes the sink.
    m_sink = Log::AddSink([this](LogLevel level, const std::string& text) { m_entries.push_back({level, text}); });
}

LogCapture::~LogCapture() { Log::RemoveSink(m_sink); }

std::vector<std::string> LogCapture::Texts() const
{
    std::vector<std::string> out;
    for (auto& e : m_entries) out.push_back(e.text);
    return out;
}

bool LogCapture::Contains(std::string_view text) const { return IndexOf(text) >= 0; }

bool LogCapture::ContainsPart(std::string_view part) const
{
    for (auto& e : m_entries)
        if (e.text.find(part) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(std::string_view text) const
{
    size_t n = 0;
    for (auto& e : m_entries)
        if (e.text == text) ++n;
    return n;
}

// Compares whole entries, unlike ContainsPart, and returns the first match or -1.
int LogCapture::IndexOf(std::string_view text) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].text == text) return int(i);
    return -1;
}

}  // namespace korel
