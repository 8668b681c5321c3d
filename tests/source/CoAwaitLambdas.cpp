// Keeps out of the code base the lambdas that g++ 12 destroys twice: one made inside a co_await expression that
// captures by value (see RoutineResult in korel/routine/Routine.h, which is what to use instead).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Blanks comments, string and character literals, keeping line breaks so that line numbers stay right.
std::string StripCommentsAndLiterals(const std::string& s)
{
    // The copy keeps its length, because characters are replaced and never removed. Offsets in the
    // result are therefore offsets in the source.
    std::string out = s;
    size_t i = 0;
    while (i < out.size()) {
        // The branches are tried in order at each position, so a quote inside a comment or a "//"
        // inside a string is consumed by whichever began first.
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            size_t end = out.find("*/", i + 2);
            end = end == std::string::npos ? out.size() : end + 2;
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else if (out.compare(i, 2, "R\"") == 0) {
            // A raw string ends at its own delimiter and knows no escapes, so it is handled before
            // ordinary quotes. For R"x(a"b)x" the text searched for is )x".
            size_t open = out.find('(', i);
            std::string delim = ")" + out.substr(i + 2, open - i - 2) + "\"";
            size_t end = out.find(delim, open);
            end = end == std::string::npos ? out.size() : end + delim.size();
            for (; i < end; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else if (out[i] == '"' || (out[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(out[i - 1]))))) {
            // A single quote right after a hex digit was not taken as an opening one: in 1'000 it
            // separates digits, and treating it as a literal would blank the code after it.
            char q = out[i];
            out[i++] = ' ';
            while (i < out.size() && out[i] != q) {
                // Steps over the backslash so that the character after it is blanked unseen;
                // otherwise the escaped quote in "a\"b" would end the literal early.
                if (out[i] == '\\' && i + 1 < out.size()) out[i++] = ' ';
                if (out[i] != '\n') out[i] = ' ';
                ++i;
            }
            if (i < out.size()) out[i++] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

// The expression of each co_await: from the keyword to the end of its statement or enclosing bracket.
std::vector<std::pair<size_t, std::string>> AwaitExpressions(const std::string& code)
{
    std::vector<std::pair<size_t, std::string>> out;
    static const std::regex kw(R"(\bco_await\b)");
    for (auto it = std::sregex_iterator(code.begin(), code.end(), kw); it != std::sregex_iterator(); ++it) {
        size_t start = size_t(it->position()) + it->length();
        // Brackets opened inside the expression are counted, so a semicolon in a lambda body does
        // not end it. In f(co_await g(x)) the last bracket takes the depth to -1 and ends the
        // expression there.
        int depth = 0;
        size_t j = start;
        for (; j < code.size(); ++j) {
            char c = code[j];
            if (c == '(' || c == '[' || c == '{') ++depth;
            else if (c == ')' || c == ']' || c == '}') {
                if (--depth < 0) break;
            } else if (c == ';' && depth == 0) break;
        }
        // The offset is that of the keyword, from which the caller works out the line.
        out.emplace_back(size_t(it->position()), code.substr(start, j - start));
    }
    return out;
}

// Capture lists that take something by value (a plain "&", "this" and "&name" are harmless).
std::vector<std::string> ByValueCaptures(const std::string& expr)
{
    std::vector<std::string> found;
    // A lambda's bracket follows no name or closing bracket (those are subscripts).
    static const std::regex lambda(R"((^|[^\w\]\)])\[([^\[\]]*)\]\s*(\(|\{|mutable))");
    for (auto it = std::sregex_iterator(expr.begin(), expr.end(), lambda); it != std::sregex_iterator(); ++it) {
        std::stringstream caps((*it)[2].str());
        std::string cap;
        // Each capture counts separately: [flag, name] gives two findings.
        while (std::getline(caps, cap, ',')) {
            cap.erase(0, cap.find_first_not_of(" \t\n"));
            cap.erase(cap.find_last_not_of(" \t\n") + 1);
            // A lone "=" passes this filter and is reported, since it captures by value whatever
            // the body uses.
            if (cap.empty() || cap == "&" || cap == "this" || cap[0] == '&') continue;
            found.push_back(cap);
        }
    }
    return found;
}

TEST(Source, NoLambdaCapturingByValueInsideACoAwaitExpression)
{
    const fs::path root(KOREL_SOURCE_DIR);
    std::vector<std::string> faults;
    for (const char* dir : {"engine", "HybridAOTScripts", "Plugins", "Packages", "player", "tools", "demo", "tests"}) {
        // A folder that is absent from the source tree is skipped, because the directory iterator
        // would throw on it.
        if (!fs::exists(root / dir)) continue;
        for (auto& e : fs::recursive_directory_iterator(root / dir)) {
            auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            // The sample snippets in the test below sit in string literals, so they are blanked
            // here and do not count as faults when the tests folder is scanned.
            std::string code = StripCommentsAndLiterals(ss.str());
            for (auto& [pos, expr] : AwaitExpressions(code))
                for (auto& cap : ByValueCaptures(expr)) {
                    size_t line = size_t(std::count(code.begin(), code.begin() + long(pos), '\n')) + 1;
                    faults.push_back(fs::relative(e.path(), root).string() + ":" + std::to_string(line) + ": captures '" +
                                     cap + "' by value inside a co_await (use korel::RoutineResult)");
                }
        }
    }
    // The faults are gathered first and shown together, so one run lists them for the whole tree.
    std::string all;
    for (auto& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

// Guards the scan against passing because its patterns match nothing: it runs the same three
// helpers on snippets whose number of by-value captures is known.
TEST(Source, TheCheckFindsWhatItLooksFor)
{
    struct Case {
        const char* code;
        size_t expected;
    };
    // Besides plain captures, the cases cover a lambda after the end of the awaited statement, a
    // subscript followed by a call, an init capture, a default capture and an expression spread
    // over several lines.
    const Case cases[] = {
        {"co_await StartRoutine(Run([flag](bool b) { *flag = b; }));", 1},
        {"co_await StartRoutine(Run([&](bool b) { done = b; }));", 0},
        {"co_await StartRoutine(Run([this, &x] { x = 1; }));", 0},
        {"co_await Run(cb); auto f = [flag] { };", 0},
        {"co_await Run(std::function<void()>([s = std::string()] { }));", 1},
        {"co_await Run(values[i](2));", 0},
        {"co_await StartRoutine(Run(done.Callback()));", 0},
        {"co_await StartRoutine(Run([=](bool b) { *flag = b; }));", 1},
        {"co_await StartRoutine(\n    Run(url,\n        [flag, name](bool b) { *flag = b; }));", 2},
    };
    for (const Case& c : cases) {
        size_t n = 0;
        for (auto& [pos, expr] : AwaitExpressions(StripCommentsAndLiterals(c.code))) n += ByValueCaptures(expr).size();
        EXPECT_EQ(n, c.expected) << c.code;
    }
}

}  // namespace
