#include <korel/scene/ComponentRegistry.h>

#include <map>
#include <stdexcept>

namespace korel {

namespace {
std::map<std::string, ComponentTypeInfo>& Types()
{
    static auto* m = new std::map<std::string, ComponentTypeInfo>();
    return *m;
}
}  // namespace

int JsonLayerMask(const nlohmann::json& j)
{
    if (j.is_number()) return int(JsonInteger<int64_t>(j));
    int mask = 0;
    for (auto& e : j) {
        int layer = e.is_number() ? JsonInteger<int>(e) : LayerMask::NameToLayer(e.get<std::string>());
        if (layer < 0 || layer > 31) throw std::runtime_error("unknown layer " + e.dump());
        mask |= int(1u << layer);
    }
    return mask;
}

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
