#pragma once

// Looking up what an LV2 host passes at instantiation: its features, and the
// options among them.

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>

namespace vovuza::lv2 {

// The data of the host's feature with this URI; null when it gave none.
inline void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// The host's option with this key URI and value type URI; null when it gave none.
inline const void* optionValue(const LV2_Feature* const* features, const char* key, const char* type,
                               std::uint32_t size)
{
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    if (map == nullptr || options == nullptr)
        return nullptr;
    const auto keyUrid = map->map(map->handle, key);
    const auto typeUrid = map->map(map->handle, type);
    for (auto o = options; o->key != 0 || o->value != nullptr; ++o)
        if (o->key == keyUrid && o->type == typeUrid && o->size == size && o->value != nullptr)
            return o->value;
    return nullptr;
}

} // namespace vovuza::lv2
