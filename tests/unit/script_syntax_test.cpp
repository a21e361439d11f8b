/*
 * Checks the script language from the line down to its parts. tokenize cuts a line into words,
 * strings and vectors, parseLiteral turns one such token into a Value, and parsePath splits the
 * text of a path into a root and the segments that follow it. Malformed input ends in a
 * ScriptError at each of these steps, while parseLiteral answers false for a word that is simply
 * not a literal.
 */
#include <gtest/gtest.h>

#include "tools/script/paths.hpp"
#include "tools/script/syntax.hpp"

namespace dolvik::script {
namespace {

TEST(ScriptSyntax, WordsQuotesVectorsAndComments) {
  auto t = tokenize(R"(expect @"Canvas/My Button":Button.interactable == (1, 2.5, -3) # trailing "comment")");
  // The tokens are expect, the path, == and the vector. Quotes inside a word and the parentheses
  // both hold their spaces together, and the trailing comment vanishes with its own quotes.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[1].kind, Token::Kind::Word);
  EXPECT_EQ(t[1].text, R"(@"Canvas/My Button":Button.interactable)");
  EXPECT_EQ(t[3].kind, Token::Kind::Vector);
  auto s = tokenize(R"(expect log "a \"quoted\" word\\ and\nline")");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2].kind, Token::Kind::String);
  EXPECT_EQ(s[2].text, "a \"quoted\" word\\ and\nline");
  EXPECT_TRUE(tokenize("   # only a comment").empty());
  EXPECT_EQ(tokenize(R"(log "# not a comment")").size(), 2u);
  EXPECT_THROW(tokenize(R"(expect log "open)"), ScriptError);
  // Escaped quotes, backslashes and \n are decoded above, but \t is an error rather than being
  // passed through.
  EXPECT_THROW(tokenize(R"(expect log "bad \t escape")"), ScriptError);
  EXPECT_THROW(tokenize("set X (1, 2"), ScriptError);
}

TEST(ScriptSyntax, Literals) {
  struct Case {
    const char* word;
    Value::Kind kind;
    std::string shown;
  };
  const Case cases[] = {
      {"12", Value::Kind::Int, "12"},
      {"-3", Value::Kind::Int, "-3"},
      {"0.5", Value::Kind::Float, "0.5"},
      {"-1.25", Value::Kind::Float, "-1.25"},
      {"true", Value::Kind::Bool, "true"},
      {"null", Value::Kind::Null, "null"},
      {"(1, 2, 3)", Value::Kind::Vector, "(1, 2, 3)"},
      {"(0, 0, 0, 1)", Value::Kind::Vector, "(0, 0, 0, 1)"},
  };
  for (const auto& c : cases) {
    auto toks = tokenize(c.word);
    ASSERT_EQ(toks.size(), 1u);
    Value v;
    ASSERT_TRUE(parseLiteral(toks[0], v)) << c.word;
    EXPECT_EQ(v.kind(), c.kind) << c.word;
    // The text shown must equal the text written, so no literal gains or loses digits on the way.
    EXPECT_EQ(v.toString(), c.shown);
  }
  Value v;
  EXPECT_FALSE(parseLiteral(tokenize("cam3D")[0], v));  // bare words are not texts
  EXPECT_FALSE(parseLiteral(tokenize("12abc")[0], v));
  // Parentheses commit a token to being a vector, so a non-number or a fifth component throws
  // instead of returning false.
  EXPECT_THROW(parseLiteral(tokenize("(1, x, 3)")[0], v), ScriptError);
  EXPECT_THROW(parseLiteral(tokenize("(1, 2, 3, 4, 5)")[0], v), ScriptError);
}

TEST(ScriptSyntax, PathForms) {
  Path a = parsePath("SceneManagerCatalogueAR.cameraAR.cullingMask");
  EXPECT_EQ(a.root.kind, PathRoot::Kind::Type);
  EXPECT_EQ(a.root.name, "SceneManagerCatalogueAR");
  // The leading type name is the root and is not counted, which leaves cameraAR and cullingMask.
  ASSERT_EQ(a.segments.size(), 2u);

  Path b = parsePath(R"(@"Canvas/Panel A":Text.text)");
  EXPECT_EQ(b.root.kind, PathRoot::Kind::AtObject);
  EXPECT_EQ(b.root.objPath, "Canvas/Panel A");
  EXPECT_EQ(b.root.typeName, "Text");

  Path c = parsePath("@WallFoyer:MesureInfo");
  EXPECT_EQ(c.root.objPath, "WallFoyer");
  EXPECT_TRUE(c.segments.empty());

  Path d = parsePath("$LoaderScriptObjectNew.productLoaded:FoyerWallTouchDrag.hauteur");
  EXPECT_EQ(d.root.kind, PathRoot::Kind::Nested);
  // The nested path is the text between the dollar sign and the colon; only .hauteur after the
  // type remains as a segment.
  EXPECT_EQ(d.root.nested->text, "LoaderScriptObjectNew.productLoaded");
  EXPECT_EQ(d.root.typeName, "FoyerWallTouchDrag");
  ASSERT_EQ(d.segments.size(), 1u);

  Path e = parsePath(R"(object:"Reflection Probe".children[2].name)");
  EXPECT_EQ(e.root.kind, PathRoot::Kind::Object);
  EXPECT_EQ(e.root.name, "Reflection Probe");
  // An index is a segment of its own: children, [2], name.
  ASSERT_EQ(e.segments.size(), 3u);
  EXPECT_TRUE(e.segments[1].isIndex);
  EXPECT_EQ(e.segments[1].index, 2);

  EXPECT_EQ(parsePath("pref.extentedTracking").root.name, "extentedTracking");
  EXPECT_EQ(parsePath("app.targetFrameRate").root.kind, PathRoot::Kind::State);
  EXPECT_EQ(parsePath(R"(http:"/admin/login2.php".count)").root.name, "/admin/login2.php");
  EXPECT_EQ(parsePath(R"(text:"alerteUser07")").root.kind, PathRoot::Kind::Text);

  // Among these, @X and $A.b lack the colon and type that the accepted forms above carry.
  for (const char* bad : {"", "A..b", "A.b[", "A.b[x]", "@X", "$A.b", "A b"}) {
    EXPECT_THROW(parsePath(bad), ScriptError) << bad;
  }
}

}  // namespace
}  // namespace dolvik::script
