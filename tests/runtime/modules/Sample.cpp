// A module with one member of every result kind, for the reflection tests.
#include <korel/runtime/Module.h>

#include <memory>
#include <string>

namespace {

struct Counter {
    int count = 0;
    int Add(int n) { return count += n; }
    int Get() const { return count; }
};

struct Widget {
    std::string label = "widget";
    int steps = 0;
    korel::Routine Walk()
    {
        for (int i = 0; i < 3; ++i) {
            ++steps;
            co_await korel::NextFrame();
        }
        label = "walked";
    }
    std::string Label() const { return label; }
    std::string Greet(std::string who, int times)
    {
        std::string s;
        for (int i = 0; i < times; ++i) s += "hi " + who + ";";
        return s;
    }
    static void Nothing() {}
    static bool Yes() { return true; }
    static long long Big() { return 1LL << 40; }
    static double Half() { return 0.5; }
    static std::string Hello() { return "hello"; }
    static korel::Routine Wait() { co_await korel::NextFrame(); }
    static std::shared_ptr<Counter> MakeCounter()
    {
        auto c = std::make_shared<Counter>();
        c->count = 41;
        return c;
    }
    static korel::Value Passed(korel::Value v) { return v; }
    static void Throws() { throw std::runtime_error("thrown inside the module"); }
    static int s_reads;
    static int Reads() { return ++s_reads; }
    static bool Flag() { return true; }
};
int Widget::s_reads = 0;

struct NoConstruction {
    static int Twice(int v) { return 2 * v; }
    int One() { return 1; }
    int One(int v) { return v; }
};

}  // namespace

KOREL_MODULE("SampleModule");

KOREL_MODULE_TYPE(Widget, "Sample.Widget", [](auto& t) {
    t.Constructor()
        .Method("Walk", &Widget::Walk)
        .Method("Label", &Widget::Label)
        .Method("Greet", &Widget::Greet)
        .StaticMethod("Nothing", &Widget::Nothing)
        .StaticMethod("Yes", &Widget::Yes)
        .StaticMethod("Big", &Widget::Big)
        .StaticMethod("Half", &Widget::Half)
        .StaticMethod("Hello", &Widget::Hello)
        .StaticMethod("Wait", &Widget::Wait)
        .StaticMethod("MakeCounter", &Widget::MakeCounter)
        .StaticMethod("Passed", &Widget::Passed)
        .StaticMethod("Throws", &Widget::Throws)
        .StaticProperty("Reads", &Widget::Reads)
        .StaticProperty("Flag", &Widget::Flag);
});

KOREL_MODULE_TYPE(Counter, "Sample.Counter", [](auto& t) {
    t.Constructor().Method("Add", &Counter::Add).Method("Get", &Counter::Get);
});

KOREL_MODULE_TYPE(NoConstruction, "NoConstruction", [](auto& t) {
    t.StaticMethod("Twice", &NoConstruction::Twice)
        .Method("One", static_cast<int (NoConstruction::*)()>(&NoConstruction::One))
        .Method("One", static_cast<int (NoConstruction::*)(int)>(&NoConstruction::One));
});
