// The start command's copy of the settings: names resolved, so one name means one file.

#include "control/start_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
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

struct PauseCase {
    std::int32_t setting;
    std::int32_t pause;
};

// No pause from a profile can stall a run or keep the process alive long after its work:
// each is held to 0..60000 ms, whichever of the four it is.
TEST(StartCommand, PausesAreHeldToZeroToOneMinute) {
    const PauseCase cases[] = {
        {INT32_MIN, 0},     {-1, 0}, {0, 0}, {40, 40}, {60000, 60000}, {60001, 60000},
        {INT32_MAX, 60000},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.setting);
        Quarn.Reset();
        TSettingsRec rec;
        rec.Main = rec.Read = rec.Quarn = rec.Event = c.setting;
        CopySettingsToRunValues(rec, 0);
        EXPECT_EQ(Quarn.MainDelay, c.pause);
        EXPECT_EQ(Quarn.ReadDelay, c.pause);
        EXPECT_EQ(Quarn.QuarnDelay, c.pause);
        EXPECT_EQ(Quarn.EventDelay, c.pause);
    }
}

}  // namespace
}  // namespace quarnel
