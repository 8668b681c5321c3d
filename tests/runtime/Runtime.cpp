#include "support/ModuleTest.h"

#include <korel/runtime/Metadata.h>

#include <algorithm>

using namespace korel;
using korel::test::ModuleTest;

namespace {

constexpr BindingFlags kPublicStatic = BindingFlags::Public | BindingFlags::Static;
constexpr BindingFlags kPublicInstance = BindingFlags::Public | BindingFlags::Instance;

class RuntimeTest : public ModuleTest {
protected:
    Assembly* LoadSample()
    {
        Assembly* a = Assembly::Load(Signed("SampleModule"));
        EXPECT_NE(a, nullptr);
        return a;
    }
    Value CallStatic(const char* type, const char* method, std::vector<Value> args = {})
    {
        const MethodInfo* m = Type::GetType(type)->GetMethod(method, kPublicStatic);
        EXPECT_NE(m, nullptr) << method;
        return m->Invoke(nullptr, args);
    }
};

TEST_F(RuntimeTest, LoadsASignedModuleFromBytesAfterTheHostModules)
{
    size_t before = Assembly::GetLoaded().size();
    EXPECT_EQ(before, SupplementaryMetadata::HostModules().size());
    EXPECT_EQ(Assembly::GetLoaded().front()->GetName(), "mscorlib");
    EXPECT_TRUE(Assembly::GetLoaded().front()->isHostModule());

    Assembly* a = LoadSample();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetName(), "SampleModule");
    EXPECT_FALSE(a->isHostModule());
    EXPECT_EQ(a->GetTypes().size(), 3u);
    auto loaded = Assembly::GetLoaded();
    ASSERT_EQ(loaded.size(), before + 1);
    EXPECT_EQ(loaded.back(), a);

    // The same bytes again make a second module with its own state.
    Assembly* b = LoadSample();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(a->GetType("Sample.Widget"), b->GetType("Sample.Widget"));
    EXPECT_EQ(Type::GetType("Sample.Widget"), a->GetType("Sample.Widget"));  // first in load order
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(RuntimeTest, FindsTypesByFullAndAssemblyQualifiedName)
{
    Assembly* a = LoadSample();
    ASSERT_NE(a, nullptr);
    const Type* widget = a->GetType("Sample.Widget");
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->Name(), "Widget");
    EXPECT_EQ(widget->Namespace(), "Sample");
    EXPECT_EQ(widget->AssemblyQualifiedName(), "Sample.Widget, SampleModule");
    EXPECT_EQ(widget->assembly(), a);
    EXPECT_EQ(a->GetType("NoConstruction")->Namespace(), "");

    struct Case {
        const char* name;
        const char* expected;  // full name found, or null
    } cases[] = {
        {"Sample.Widget", "Sample.Widget"},
        {"Sample.Widget, SampleModule", "Sample.Widget"},
        {"  Sample.Widget ,  SampleModule , Version=1.0.0.0", "Sample.Widget"},
        {"NoConstruction, SampleModule", "NoConstruction"},
        {"Sample.Widget, OtherModule", nullptr},
        {"Sample.Widget,", nullptr},
        {"Widget", nullptr},
        {"sample.widget", nullptr},
        {"Sample.Widget, mscorlib", nullptr},
        {"WxCompat.WeChatAbCompat, WxCompat", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const Type* t = Type::GetType(c.name);
        if (c.expected) {
            ASSERT_NE(t, nullptr) << c.name;
            EXPECT_EQ(t->FullName(), c.expected) << c.name;
        } else {
            EXPECT_EQ(t, nullptr) << c.name;
        }
    }
    EXPECT_EQ(a->GetType("Widget"), nullptr);
}

TEST_F(RuntimeTest, InvocationGivesEveryKindOfValue)
{
    ASSERT_NE(LoadSample(), nullptr);
    struct Case {
        const char* method;
        Value::Kind kind;
    } cases[] = {
        {"Nothing", Value::Kind::None}, {"Yes", Value::Kind::Bool},       {"Big", Value::Kind::Integer},
        {"Half", Value::Kind::Float},   {"Hello", Value::Kind::Text},     {"Wait", Value::Kind::Routine},
        {"MakeCounter", Value::Kind::Object},
    };
    for (const auto& c : cases) EXPECT_EQ(CallStatic("Sample.Widget", c.method).kind(), c.kind) << c.method;

    EXPECT_TRUE(CallStatic("Sample.Widget", "Yes").IsTrue());
    EXPECT_EQ(CallStatic("Sample.Widget", "Big").AsInteger(), int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(CallStatic("Sample.Widget", "Half").AsFloat(), 0.5);
    EXPECT_EQ(CallStatic("Sample.Widget", "Hello").AsText(), "hello");
    EXPECT_FALSE(CallStatic("Sample.Widget", "Hello").IsTrue());
    EXPECT_EQ(CallStatic("Sample.Widget", "Passed", {Value::Integer(3)}).AsInteger(), 3);

    // An object a module returns is an instance of its declared type, and its methods take it as target.
    Value counter = CallStatic("Sample.Widget", "MakeCounter");
    const Type* counterType = counter.AsObject()->type();
    ASSERT_NE(counterType, nullptr);
    EXPECT_EQ(counterType->FullName(), "Sample.Counter");
    EXPECT_EQ(counterType->GetMethod("Add", kPublicInstance)->Invoke(counter.AsObject(), {Value::Integer(1)}).AsInteger(), 42);
    EXPECT_EQ(counterType->GetMethod("Get", kPublicInstance)->Invoke(counter.AsObject()).AsInteger(), 42);

    // A routine value runs on the scheduler like any other.
    Routine r = CallStatic("Sample.Widget", "Wait").TakeRoutine();
    ASSERT_TRUE(r.valid());
    RoutineHandle h = Scheduler::Start(nullptr, std::move(r));
    EXPECT_FALSE(h.done());
    RunFrames(1);
    EXPECT_TRUE(h.done());
}

TEST_F(RuntimeTest, InstanceMethodsAndTheRoutineKeepingItsObject)
{
    ASSERT_NE(LoadSample(), nullptr);
    const Type* widget = Type::GetType("Sample.Widget, SampleModule");
    ASSERT_TRUE(widget->HasPublicParameterlessConstruction());
    std::shared_ptr<Instance> w = widget->CreateInstance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->type(), widget);
    EXPECT_EQ(widget->GetMethod("Label", kPublicInstance)->Invoke(w).AsText(), "widget");
    EXPECT_EQ(widget->GetMethod("Greet", kPublicInstance)->Invoke(w, {Value::Text("ann"), Value::Integer(2)}).AsText(),
              "hi ann;hi ann;");
    // Two fresh instances do not share state.
    EXPECT_NE(widget->CreateInstance()->object(), w->object());

    // The routine of an instance method holds its object even after every other holder let go.
    Routine walk = widget->GetMethod("Walk", kPublicInstance)->Invoke(w).TakeRoutine();
    std::weak_ptr<void> object = w->object();
    w.reset();
    RoutineHandle h = Scheduler::Start(nullptr, std::move(walk));
    EXPECT_FALSE(object.expired());
    RunFrames(3);
    EXPECT_TRUE(h.done());
    EXPECT_TRUE(object.expired());
}

TEST_F(RuntimeTest, MemberLookupFollowsTheBindingFlags)
{
    ASSERT_NE(LoadSample(), nullptr);
    const Type* widget = Type::GetType("Sample.Widget");
    EXPECT_NE(widget->GetMethod("Walk", kPublicInstance), nullptr);
    EXPECT_EQ(widget->GetMethod("Walk", kPublicStatic), nullptr);
    EXPECT_NE(widget->GetMethod("Yes", kPublicStatic), nullptr);
    EXPECT_EQ(widget->GetMethod("Yes", kPublicInstance), nullptr);
    EXPECT_EQ(widget->GetMethod("Yes", BindingFlags::Static), nullptr);  // only public members are declared
    EXPECT_NE(widget->GetMethod("Yes", kPublicStatic | BindingFlags::Instance), nullptr);
    EXPECT_EQ(widget->GetMethod("Missing", kPublicStatic), nullptr);
    EXPECT_EQ(widget->GetMethod("yes", kPublicStatic), nullptr);
    EXPECT_EQ(widget->GetMethods(kPublicStatic).size(), 9u);

    const PropertyInfo* reads = widget->GetProperty("Reads", kPublicStatic);
    ASSERT_NE(reads, nullptr);
    EXPECT_EQ(reads->GetValue().AsInteger(), 1);  // read live every time
    EXPECT_EQ(reads->GetValue().AsInteger(), 2);
    EXPECT_TRUE(widget->GetProperty("Flag", kPublicStatic)->GetValue().IsTrue());
    EXPECT_EQ(widget->GetProperty("Reads", kPublicInstance), nullptr);
    EXPECT_EQ(widget->GetProperty("Yes", kPublicStatic), nullptr);  // a method is no property
}

TEST_F(RuntimeTest, InvocationErrorsAreThrown)
{
    ASSERT_NE(LoadSample(), nullptr);
    const Type* widget = Type::GetType("Sample.Widget");
    const Type* plain = Type::GetType("NoConstruction");
    const Type* counter = Type::GetType("Sample.Counter");
    EXPECT_FALSE(plain->HasPublicParameterlessConstruction());
    EXPECT_THROW(plain->CreateInstance(), RuntimeError);
    EXPECT_THROW(plain->GetMethod("One", kPublicInstance), AmbiguousMatchError);
    EXPECT_EQ(plain->GetMethod("Twice", kPublicStatic)->Invoke(nullptr, {Value::Integer(4)}).AsInteger(), 8);

    const MethodInfo* greet = widget->GetMethod("Greet", kPublicInstance);
    auto w = widget->CreateInstance();
    EXPECT_THROW(greet->Invoke(nullptr, {Value::Text("a"), Value::Integer(1)}), RuntimeError);         // no target
    EXPECT_THROW(greet->Invoke(counter->CreateInstance(), {Value::Text("a"), Value::Integer(1)}), RuntimeError);
    EXPECT_THROW(greet->Invoke(w, {Value::Text("a")}), RuntimeError);                                   // too few
    EXPECT_THROW(greet->Invoke(w, {Value::Integer(1), Value::Integer(1)}), RuntimeError);               // wrong kind
    EXPECT_THROW(widget->GetMethod("Yes", kPublicStatic)->Invoke(nullptr, {Value::Bool(true)}), RuntimeError);
    // What the module throws passes through as it is.
    try {
        widget->GetMethod("Throws", kPublicStatic)->Invoke(nullptr);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "thrown inside the module");
    }
}

TEST_F(RuntimeTest, RefusedImagesGiveNoModuleAndOneErrorLine)
{
    ModuleSignature::PublicKey otherPub;
    ModuleSignature::SecretKey otherSecret;
    ModuleSignature::GenerateKeyPair(otherPub, otherSecret);
    std::vector<uint8_t> code = ReadModule("SampleModule");
    std::vector<uint8_t> tampered = Signed("SampleModule");
    tampered[tampered.size() / 2] ^= 0x01;
    std::vector<uint8_t> badKeyInTrailer = Signed("SampleModule");
    badKeyInTrailer[code.size()] ^= 0x01;  // the key no longer matches the signature
    std::string text = "this is not a module at all";
    std::vector<uint8_t> garbage(text.begin(), text.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* reason;
    } cases[] = {
        {"unsigned module", code, "the image carries no signature"},
        {"empty bytes", {}, "the image carries no signature"},
        {"tampered module", tampered, "the signature does not match the image"},
        {"key in trailer altered", badKeyInTrailer, "signed by a key that the settings do not trust"},
        {"untrusted key", ModuleSignature::Sign(code, otherSecret), "signed by a key that the settings do not trust"},
        {"signed bytes that are no module", ModuleSignature::Sign(garbage, secret), "the bytes are not a code module"},
        {"signed library without a manifest", Signed("NoManifest"), "exports no \"korel_module_manifest\""},
    };
    size_t before = Assembly::GetLoaded().size();
    for (const auto& c : cases) {
        log->Clear();
        EXPECT_EQ(Assembly::Load(c.image), nullptr) << c.what;
        ASSERT_EQ(log->entries().size(), 1u) << c.what;
        EXPECT_EQ(log->entries()[0].level, LogLevel::Error) << c.what;
        EXPECT_NE(log->entries()[0].text.find("[Runtime] Code module not loaded: "), std::string::npos) << c.what;
        EXPECT_NE(log->entries()[0].text.find(c.reason), std::string::npos) << c.what << ": " << log->entries()[0].text;
    }
    EXPECT_EQ(Assembly::GetLoaded().size(), before);
}

TEST_F(RuntimeTest, OnlyKeysListedInTheSettingsAreTrusted)
{
    auto image = Signed("SampleModule");
    Application::SetSettings(nlohmann::json::object());
    EXPECT_EQ(Assembly::Load(image), nullptr);
    EXPECT_TRUE(log->ContainsPart("signed by a key that the settings do not trust"));

    // Malformed entries are skipped with a warning; a good one beside them still counts.
    Application::SetSettings({{ModuleSignature::SettingsKey, {"zz", 5, "abcd", ModuleSignature::ToHex(pub)}}});
    log->Clear();
    EXPECT_EQ(ModuleSignature::TrustedKeys().size(), 1u);
    EXPECT_EQ(log->entries().size(), 3u);
    EXPECT_NE(Assembly::Load(image), nullptr);

    Application::SetSettings({{ModuleSignature::SettingsKey, ModuleSignature::ToHex(pub)}});
    log->Clear();
    EXPECT_TRUE(ModuleSignature::TrustedKeys().empty());
    EXPECT_TRUE(log->ContainsPart("is not a list"));
}

TEST_F(RuntimeTest, SupplementaryMetadataRegistersEachHostModuleOnce)
{
    const auto& hosts = SupplementaryMetadata::HostModules();
    ASSERT_EQ(hosts.size(), 12u);
    EXPECT_EQ(hosts.back(), "wx-runtime.dll");
    for (const auto& name : hosts) {
        EXPECT_FALSE(SupplementaryMetadata::IsRegistered(name));
        EXPECT_EQ(SupplementaryMetadata::Register(SupplementaryMetadata::MakeImage(name), MetadataMode::SuperSet),
                  MetadataResult::OK)
            << name;
        EXPECT_TRUE(SupplementaryMetadata::IsRegistered(name));
    }
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), 12u);

    auto image = SupplementaryMetadata::MakeImage("System.dll");
    std::vector<uint8_t> truncated(image.begin(), image.end() - 2);
    std::vector<uint8_t> noName(image.begin(), image.begin() + 10);
    noName[8] = noName[9] = 0;
    struct Case {
        std::vector<uint8_t> image;
        MetadataResult result;
        const char* name;
    } cases[] = {
        {image, MetadataResult::AlreadyRegistered, "AlreadyRegistered"},
        {SupplementaryMetadata::MakeImage("Other.dll"), MetadataResult::NoSuchHostModule, "NoSuchHostModule"},
        {SupplementaryMetadata::MakeImage("system.dll"), MetadataResult::NoSuchHostModule, "NoSuchHostModule"},
        {truncated, MetadataResult::NotMetadataImage, "NotMetadataImage"},
        {noName, MetadataResult::NotMetadataImage, "NotMetadataImage"},
        {{}, MetadataResult::NotMetadataImage, "NotMetadataImage"},
        {ReadModule("SampleModule"), MetadataResult::NotMetadataImage, "NotMetadataImage"},
    };
    for (const auto& c : cases) {
        MetadataResult r = SupplementaryMetadata::Register(c.image, MetadataMode::SuperSet);
        EXPECT_EQ(r, c.result) << c.name;
        EXPECT_STREQ(MetadataResultName(r), c.name);
    }
    EXPECT_STREQ(MetadataResultName(MetadataResult::OK), "OK");
    EXPECT_EQ(SupplementaryMetadata::RegisteredCount(), 12u);
}

}  // namespace
