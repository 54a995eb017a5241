// Page 1's field order list with more slots than a supplier's file usually
// has: every slot of the settings file is shown, and "&Save Settings" writes
// them all back.

#include <QListWidget>

#include "settings/field_order.h"
#include "settings/ini_file.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

class LongFieldOrderTest : public WizardTest {};

TEST_F(LongFieldOrderTest, EverySlotIsShownAndSaveSettingsKeepsThemAll)
{
    constexpr int kSlots = 1500;
    std::string settings = "[FieldsOrder]\r\nFields=" + std::to_string(kSlots) + "\r\n";
    for (int i = 0; i < kSlots; ++i)
        settings += "num" + std::to_string(i) + "=" + std::to_string(i % 31) + "\r\nchk" + std::to_string(i) + "=" +
                    (i % 2 == 0 ? "1" : "0") + "\r\n";
    const std::filesystem::path path = shop / "KVWIZARD.Cfg";
    WriteBytes(path, settings);

    StartWizard();
    Click("cmdGotoStep1");
    auto* list = Find<QListWidget>(Main(), "lstFieldsOrder");
    ASSERT_EQ(list->count(), kSlots);
    for (int i : {0, 999, 1000, kSlots - 1}) {
        EXPECT_EQ(list->item(i)->text(), QString::fromLatin1(Db_Fields[static_cast<std::size_t>(i % 31)].Caption))
            << i;
        EXPECT_EQ(list->item(i)->checkState(), i % 2 == 0 ? Qt::Checked : Qt::Unchecked) << i;
    }

    Click("cmdSaveSettings");
    EXPECT_EQ(IniFile(path).ReadInteger("FieldsOrder", "Fields", 0), kSlots);
    EXPECT_EQ(ReadBytes(path), settings);  // the same list, so the same bytes
}

}  // namespace
}  // namespace korvel::test
