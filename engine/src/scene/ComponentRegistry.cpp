#include <korel/scene/ComponentRegistry.h>

#include <map>

namespace korel {

namespace {
std::map<std::string, ComponentTypeInfo>& Types()
{
    static auto* m = new std::map<std::string, ComponentTypeInfo>();
    return *m;
}
}  // namespace

const ComponentFieldInfo* ComponentTypeInfo::FindField(const std::string& n) const
{
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

void ComponentRegistry::Register(ComponentTypeInfo info)
{
    std::string name = info.name;
    Types()[name] = std::move(info);
}

const ComponentTypeInfo* ComponentRegistry::Find(const std::string& name)
{
    auto it = Types().find(name);
    return it == Types().end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names()
{
    std::vector<std::string> out;
    for (auto& [n, i] : Types()) out.push_back(n);
    return out;
}

}  // namespace korel
