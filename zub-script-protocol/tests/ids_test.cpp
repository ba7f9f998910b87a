// The identifier catalog: resolving identifiers to their families, checking
// a catalog read from elsewhere, and its JSON forms.

#include <gtest/gtest.h>

#include <zub_script_protocol/ids.hpp>

using namespace zub_script_protocol::ids;

namespace {

IdCatalog catalog()
{
    IdCatalog c;
    c.declarations = {
        { "address_bar", false, "velto", "2.0.0", {} },
        { "tab", true, "velto", "2.0.0", {} },
        { "zub::search", false, "zub-pieces", "0.7.8", { "search.cpp:12" } },
    };
    return c;
}

TEST(IdCatalogResolve, FamiliesShapesAndCanonicalKeys)
{
    struct Case {
        const char* id;
        const char* family; // empty: must fail
        const char* error;
    };
    const Case cases[] = {
        { "tab:3", "tab", "" },
        { "tab:", "tab", "" },
        { "tab:%C3%A9", "tab", "" },
        { "tab:a-b.c_d~e", "tab", "" },
        { "zub::search", "zub::search", "" },
        { "address_bar", "address_bar", "" },
        { "tab", "", "element ID \"tab\" has wrong static/keyed shape" },
        { "address_bar:1", "", "element ID \"address_bar:1\" has wrong static/keyed shape" },
        { "zub::search:x", "", "wrong static/keyed shape" },
        { "nope:1", "", "undeclared element ID \"nope\"" },
        { "tab:%2f", "", "element key escapes require uppercase hexadecimal" },
        { "tab:%41", "", "unnecessary element key escape" },
        { "tab:%2", "", "noncanonical element key; use percent-encoded UTF-8" },
        { "tab:a b", "", "noncanonical element key; use percent-encoded UTF-8" },
        { "tab:\xc3\xa9", "", "noncanonical element key" },
        { "tab:%FF", "", "element key is not UTF-8" },
    };
    IdCatalog c = catalog();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        auto resolved = c.resolve(k.id);
        if (*k.family) {
            ASSERT_TRUE(resolved.is_ok()) << resolved.error();
            EXPECT_EQ(resolved.value()->family, k.family);
        } else {
            ASSERT_TRUE(resolved.is_error());
            EXPECT_NE(resolved.error().find(k.error), std::string::npos) << resolved.error();
        }
    }
}

TEST(IdCatalogValidate, VersionFirstThenDuplicateFamilies)
{
    IdCatalog c = catalog();
    EXPECT_TRUE(c.validate().is_ok());
    c.declarations.push_back({ "tab", true, "velto", "2.0.0", {} });
    EXPECT_EQ(c.validate().error(), "duplicate registry family tab");
    c.schema_version = 2;
    EXPECT_EQ(c.validate().error(), "unsupported element registry version");
}

TEST(IdCatalogJson, SortedKeysReadBackAndExpectationNames)
{
    IdCatalog c = catalog();
    std::string text = c.to_json().text;
    EXPECT_EQ(text.rfind(R"({"declarations":[{"family":"address_bar","keyed":false,"locations":[],)"
                         R"("package":"velto","version":"2.0.0"})",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(R"(],"schema_version":1})"), std::string::npos);
    auto back = IdCatalog::from_json(text);
    ASSERT_TRUE(back.is_ok()) << back.error();
    EXPECT_EQ(back.value(), c);

    EXPECT_NE(IdCatalog::from_json("[]").error().find("struct IdCatalog"), std::string::npos);
    EXPECT_NE(IdCatalog::from_json(R"({"schema_version":1,"declarations":[7]})").error().find("struct IdDeclaration"),
              std::string::npos);
    EXPECT_NE(evidence_from_json("1").error().find("struct IdEvidence"), std::string::npos);
    EXPECT_NE(evidence_from_json(R"({"family":"tab","class":1})").error().find("enum EvidenceClass"),
              std::string::npos);

    IdEvidence evidence { "tab", EvidenceClass::Observed };
    EXPECT_EQ(to_json(evidence).text, R"({"family":"tab","class":"observed"})");
    auto evidence_back = evidence_from_json(to_json(evidence).text);
    ASSERT_TRUE(evidence_back.is_ok());
    EXPECT_EQ(evidence_back.value(), evidence);
}

} // namespace
