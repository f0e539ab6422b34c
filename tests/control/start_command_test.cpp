// The start command's copy of the settings: names resolved, so one name means one file.

#include "control/start_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/run_values.h"
#include "settings/settings.h"
#include "test_support.h"

namespace quarnel {
namespace {

TEST(StartCommand, RelativeNamesCountFromTheSystemDirectoryNotTheLaunchFolder) {
    const test::TempDir temp;
    const std::filesystem::path& dir = temp.path();
    ASSERT_EQ(OpenSettings((dir / "quarnel.INI").string()), "");
    TSettingsRec rec;
    rec.SysDir = "";  // the profile's own folder
    rec.OrigSave = "ORIGIN.TXT";
    rec.ConfName = "/srv/fido/ORIGL.CFG";
    rec.ExcludeName = "";
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path("/");
    CopySettingsToRunValues(rec, 0);
    std::filesystem::current_path(old);
    CloseSettings();
    EXPECT_EQ(Quarn.OriginFileName, (dir / "ORIGIN.TXT").string());
    EXPECT_EQ(Quarn.BaseListFileName, "/srv/fido/ORIGL.CFG");
    EXPECT_EQ(Quarn.ExcludeFileName, "");  // no exclusion file
}

}  // namespace
}  // namespace quarnel
