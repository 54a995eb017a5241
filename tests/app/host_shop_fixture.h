#pragma once

// The host shop that the wizard's export tests merge into.

#include "../export/export_fixture.h"
#include "catalogue/catalogue.h"
#include "wizard_test_support.h"

namespace korvel::test {

// Two price lists: "HAM-01" (category "Old Tools", short description "Old
// Hammer") and "KEEP" in the first, "OTHER" in the second; the settings name
// every field.
inline void SeedHostShop(const korvel::test::Shop& host)
{
    korvel::test::Product hammer = korvel::test::MakeProduct("HAM-01");
    hammer[FieldIndex(Field::Category)] = "Old Tools";
    hammer[FieldIndex(Field::ShortDesc)] = "Old Hammer";
    host.Seed({hammer, korvel::test::MakeProduct("KEEP")});
    host.Seed({korvel::test::MakeProduct("OTHER")}, 1);
    WriteBytes(host.Root() / "KVWIZARD.Cfg", SettingsNamingEveryField());
}

}  // namespace korvel::test
