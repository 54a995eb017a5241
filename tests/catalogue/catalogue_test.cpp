#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(GetFieldIndex, FindsEveryCaptionAtItsOwnIndex)
{
    for (std::size_t i = 0; i < Db_Fields.size(); ++i)
        EXPECT_EQ(GetFieldIndex(Db_Fields[i].Caption), static_cast<int>(i)) << Db_Fields[i].Caption;
}

TEST(GetFieldIndex, MatchesExactlyOrNotAtAll)
{
    struct Case {
        const char* caption;
        int expected;
    };
    const Case cases[] = {
        {"<SKIP Field>", 30}, {"Code", 0},   {"Qty Display Type", 29}, {"N S&H Table", 10},
        {"code", -1},         {"CODE", -1},  {" Code", -1},            {"Code ", -1},
        {"", -1},             {"N SH Table", -1}, {"Product", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFieldIndex(c.caption), c.expected) << '"' << c.caption << '"';
}

TEST(Db_Fields, KindsAndSizesFollowTheCatalogue)
{
    int textFields = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        const Db_Type& f = Db_Fields[i];
        EXPECT_FALSE(f.FieldName.empty());
        EXPECT_NE(f.Kind, fkSkip);
        EXPECT_EQ(f.Size > 0, f.Kind == fkText) << f.Caption;
        textFields += f.Kind == fkText;
    }
    EXPECT_EQ(textFields, 9);
    EXPECT_EQ(Db_Fields[kSkipFieldIndex].Kind, fkSkip);
    EXPECT_TRUE(Db_Fields[kSkipFieldIndex].FieldName.empty());
    EXPECT_EQ(Db_Fields[2].Caption, "Short Desc");
    EXPECT_EQ(Db_Fields[2].FieldName, "Product");
    EXPECT_EQ(BoolText[false], "FALSE");
    EXPECT_EQ(BoolText[true], "TRUE");
}

}  // namespace
}  // namespace korvel
