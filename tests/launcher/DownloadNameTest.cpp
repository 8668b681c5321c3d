#include "LoadDllAccess.h"

#include <gtest/gtest.h>

TEST(GetLaunchDownloadFileName, ExtensionRules)
{
    struct Case {
        const char* path;
        const char* md5;
        const char* name;
    } cases[] = {
        {"launch/launchaotupdate.korel3d", "m1", "m1.korel3d"},
        {"6716fa86a8799c699e893b43a51d30e4.bytes", "m2", "6716fa86a8799c699e893b43a51d30e4_m2.bytes"},
        {"some/folder/table.bytes", "m3", "table_m3.bytes"},
        {"some/folder/TABLE.BYTES", "m4", "m4.BYTES"},
        {"some/folder/noext", "m5", "m5"},
        {"folder.d/noext", "m6", "m6"},
        {"launch\\win.korel3d", "m7", "m7.korel3d"},
        {"launch\\map.bytes", "m8", "map_m8.bytes"},
        {"a.tar.bytes", "m9", "a.tar_m9.bytes"},
        {"", "m10", "m10"},
    };
    for (auto& c : cases) {
        LoadDllAccess::PatchFile f;
        f.path = c.path;
        f.md5 = c.md5;
        EXPECT_EQ(LoadDllAccess::GetLaunchDownloadFileName(f), c.name) << c.path;
    }
}
