// The request handlers of vexo view on the bundled MD2 sample: who may ask, what may be
// asked, and what the answers do to the model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <sstream>

#include "dialog_resource.hpp"
#include "encode.hpp"
#include "cli.hpp"
#include "handlers.hpp"

namespace vexo::view {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// The Host and Origin strings in the tests spell out 8123 themselves, so changing this number
// alone would turn their expected 200 answers into 403.
constexpr int kPort = 8123;

// GoogleTest builds a new fixture for each test, so the selection, undo history and exports of one
// test do not reach the next. Requests go straight into Handle without a socket, and tests compare
// the answers with what document_ holds afterwards.
class ViewHandlers : public ::testing::Test {
protected:
    ViewHandlers() {
        // The log stream is given twice, so both outputs of the context end up in one buffer. The
        // context is a local, but the stream and options it is built from are members and outlive
        // the constructor.
        cli::Context context{options_, VEXO_BIN_DIR, log_, log_};
        document_ = std::make_unique<Document>(
            cli::PrepareModel(context, fs::path(VEXO_SOURCE_DIR) / "samples" / "gem.md2"));
        // The handlers get the same Document that the tests read, which is why document_->tables()
        // shows the effect of a request.
        handlers_ = std::make_unique<Handlers>(*document_, "secret0123456789", kPort);
    }

    // A request as the page sends it: the token, the server's own Host.
    Request From(std::string method, std::string path, std::multimap<std::string, std::string> params = {}) {
        Request r{std::move(method), std::move(path), std::move(params), {{"host", "127.0.0.1:8123"}}};
        // Parameters are a multimap, so this adds a token and does not replace one. A test passing
        // its own "t" would send two, which is refused like any doubled token.
        r.params.emplace("t", "secret0123456789");
        return r;
    }
    Response Get(const std::string& path, std::multimap<std::string, std::string> params = {}) {
        return handlers_->Handle(From("GET", path, std::move(params)));
    }
    Response Post(const std::string& path, std::multimap<std::string, std::string> params = {}) {
        return handlers_->Handle(From("POST", path, std::move(params)));
    }
    // A body that is not JSON makes the parse throw, which fails the calling test.
    static json Body(const Response& r) { return json::parse(r.body); }

    cli::Options options_;
    std::ostringstream log_;
    // Declared before handlers_ so that it is destroyed after them, since the handlers are built
    // on this document.
    std::unique_ptr<Document> document_;
    std::unique_ptr<Handlers> handlers_;
};

// Each case starts from a request that would be accepted and changes one thing, so a 403 can be
// put down to that change.
TEST_F(ViewHandlers, OnlyThePageWithTheTokenIsAnswered) {
    struct Case {
        const char* what;
        std::function<void(Request&)> change;
    };
    // The wrong token differs in its last digit and the longer one begins with the right token, so
    // a comparison of a prefix would let one of them through.
    const Case cases[] = {
        {"no token", [](Request& r) { r.params.erase("t"); }},
        {"another token", [](Request& r) { r.params.find("t")->second = "secret0123456788"; }},
        {"a longer token", [](Request& r) { r.params.find("t")->second += "0"; }},
        {"the token twice", [](Request& r) { r.params.emplace("t", "secret0123456789"); }},
        {"another site's name for this address", [](Request& r) { r.headers["host"] = "attacker.example:8123"; }},
        {"another port", [](Request& r) { r.headers["host"] = "127.0.0.1:8124"; }},
        {"no Host", [](Request& r) { r.headers.erase("host"); }},
        {"another origin", [](Request& r) { r.headers["origin"] = "http://attacker.example"; }},
        {"a cross-site fetch", [](Request& r) { r.headers["sec-fetch-site"] = "cross-site"; }},
    };
    // The page, a JSON answer and a picture are all tried, since the check has to hold on each
    // route.
    for (const char* path : {"/", "/api/info", "/api/frame"}) {
        for (const Case& c : cases) {
            // Built anew for each case because the change edits the request in place.
            Request r = From("GET", path);
            c.change(r);
            EXPECT_EQ(handlers_->Handle(r).status, 403) << path << " with " << c.what;
        }
        // From sends neither of these headers, so the other tests cover their absence; here they
        // are present with matching values and must not cause a refusal.
        Request own = From("GET", path);
        own.headers["origin"] = "http://127.0.0.1:8123";
        own.headers["sec-fetch-site"] = "same-origin";
        EXPECT_EQ(handlers_->Handle(own).status, 200) << path;
    }
    Request by_name = From("GET", "/api/info");
    by_name.headers["host"] = "localhost:8123";
    EXPECT_EQ(handlers_->Handle(by_name).status, 200);
}

// The page hands its token on twice: in the address of the script and as a constant inside the
// script, which can then send it with its own requests.
TEST_F(ViewHandlers, ThePageCarriesTheTokenAndNoFileIsServedByName) {
    const Response page = Get("/");
    EXPECT_EQ(page.type, "text/html; charset=utf-8");
    EXPECT_THAT(page.body, HasSubstr("app.js?t=secret0123456789"));
    EXPECT_THAT(Get("/app.js").body, HasSubstr("const TOKEN = \"secret0123456789\""));
    // These requests carry a valid token, so the 404 comes from the path. A doubled or trailing
    // slash is enough to miss a route, and the sample's own files cannot be reached by name.
    for (const char* path : {"/gem.md2", "/gem.pcx", "/../samples/gem.md2", "/api/../gem.md2", "/etc/passwd",
                             "/index.html", "/softsplit.rc", "//app.js", "/api/frame/"}) {
        EXPECT_EQ(Get(path).status, 404) << path;
    }
    // A known path with the wrong method gives 405, not 404. The calls that change the model
    // refuse GET even when their parameters are good.
    EXPECT_EQ(Post("/api/info").status, 405);
    EXPECT_EQ(Get("/api/undo").status, 405);
    EXPECT_EQ(Get("/api/tool", {{"name", "EdgeSplitter"}}).status, 405);
    EXPECT_EQ(handlers_->Handle(From("DELETE", "/api/info")).status, 405);
}

// Two refusals are told apart: 400 for a missing or malformed parameter, 422 for a well-formed
// tool name that cannot be run as a tool.
TEST_F(ViewHandlers, ParametersOutsideTheirRangesAreRefusedWithAReason) {
    struct Case {
        const char* path;
        std::multimap<std::string, std::string> params;
    };
    // Numbers must be read whole, so "64x" is not taken as 64, and one too long for 64 bits is
    // refused rather than wrapped. A repeated parameter is refused even if both values are in
    // range. In a picture 100 wide the columns run from 0 to 99, so picking at x=100 is already
    // outside.
    const Case cases[] = {
        {"/api/frame", {{"w", "0"}}},
        {"/api/frame", {{"w", "4097"}}},
        {"/api/frame", {{"h", "-1"}}},
        {"/api/frame", {{"w", "64x"}}},
        {"/api/frame", {{"w", ""}}},
        {"/api/frame", {{"w", "99999999999999999999"}}},
        {"/api/frame", {{"w", "64"}, {"w", "65"}}},
        {"/api/frame", {{"yaw", "nan"}}},
        {"/api/frame", {{"yaw", "1e9"}}},
        {"/api/frame", {{"pitch", "90"}}},
        {"/api/frame", {{"zoom", "0"}}},
        {"/api/frame", {{"zoom", "inf"}}},
        {"/api/frame", {{"frame", "-2"}}},
        {"/api/frame", {{"frame", "12"}}},  // the sample has frames 0 to 11
        {"/api/frame", {{"enc", "gif"}}},
        {"/api/frame", {{"q", "0"}}},
        {"/api/frame", {{"fmt", "16"}}},
        {"/api/frame", {{"fmt", "556"}}},
        {"/api/frame", {{"wire", "2"}}},
        {"/api/frame", {{"client", std::string(65, 'c')}}},
        {"/api/pick", {{"w", "100"}, {"h", "100"}}},
        {"/api/pick", {{"w", "100"}, {"h", "100"}, {"x", "100"}, {"y", "5"}}},
        {"/api/pick", {{"w", "100"}, {"h", "100"}, {"x", "5"}, {"y", "-1"}}},
    };
    for (const Case& c : cases) {
        const Response r = Get(c.path, c.params);
        // The message names the first parameter in key order, which is not always the bad one: the
        // pick cases print h=100. It also needs each case to have at least one parameter.
        EXPECT_EQ(r.status, 400) << c.path << " " << c.params.begin()->first << "=" << c.params.begin()->second;
        EXPECT_TRUE(Body(r).contains("error")) << r.body;
    }
    for (const auto& params : std::vector<std::multimap<std::string, std::string>>{
             {{"mode", "invert"}}, {{"x0", "1e12"}}, {{"y1", "x"}}}) {
        EXPECT_EQ(Post("/api/select", params).status, 400) << params.begin()->first;
    }
    EXPECT_EQ(Post("/api/tool").status, 400);
    // A dialog field is named "f" plus the number of its control, as in f1000, so "fx" is
    // malformed whatever the tool.
    EXPECT_EQ(Post("/api/tool", {{"name", "EdgeSplitter"}, {"fx", "1"}}).status, 400);
    EXPECT_EQ(Post("/api/tool", {{"name", "SoftSplitter"}, {"f1000", std::string(65, '1')}}).status, 400);
    // A line break inside a field value is refused as well as an overlong value.
    EXPECT_EQ(Post("/api/tool", {{"name", "SoftSplitter"}, {"f1000", "4\n0"}}).status, 400);
    EXPECT_EQ(Post("/api/tool", {{"name", "NoSuchTool"}}).status, 422);
    EXPECT_EQ(Post("/api/tool", {{"name", "ImportMD2"}}).status, 422);  // an importer is no tool
    EXPECT_EQ(Body(Get("/api/info"))["undo"].size(), 0u);  // none of them changed the model
}

// The same view is rendered a second time by calling the renderer directly, and the bytes must
// match. Whatever the request leaves out must therefore default to the same value as in
// RenderSettings.
TEST_F(ViewHandlers, FramesAreTheRenderersPictureOfTheView) {
    const Response bmp = Get("/api/frame", {{"w", "64"}, {"h", "48"}, {"yaw", "10"}, {"enc", "bmp"}});
    ASSERT_EQ(bmp.status, 200);
    EXPECT_EQ(bmp.type, "image/bmp");
    cli::RenderSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.yaw_degrees = 10;
    std::vector<std::string> notes;
    const fs::path samples = fs::path(VEXO_SOURCE_DIR) / "samples";
    // The textures are looked up in the samples folder under the model's stem, as needed to match
    // what the handlers draw.
    const cli::TextureSet textures = cli::TextureSet::Load(document_->tables(), samples, "gem", notes);
    cli::RenderStats stats;
    EXPECT_EQ(bmp.body, EncodeBmp(cli::Render(document_->tables(), textures, settings, stats)));
    // Without this, two equally untextured pictures would also compare equal.
    EXPECT_GT(stats.textured, 0);

    // Leaving out the encoding gives JPEG, recognised by its start marker FF D8 followed by the FF
    // of the next marker.
    const Response jpeg = Get("/api/frame", {{"w", "64"}, {"h", "48"}});
    EXPECT_EQ(jpeg.type, "image/jpeg");
    EXPECT_EQ(jpeg.body.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(Get("/api/frame", {{"w", "64"}, {"h", "48"}}).body, jpeg.body);  // the same view again
}

// The pictures are compared as BMP, so a difference comes from the drawing and not from lossy
// compression.
TEST_F(ViewHandlers, EveryDisplayChoiceDrawsAPictureOfItsOwn) {
    const std::multimap<std::string, std::string> view{{"w", "96"}, {"h", "96"}, {"enc", "bmp"}};
    // The first entry is the plain view, which the edge checks further down use as their baseline.
    std::vector<std::string> pictures{Get("/api/frame", view).body};
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"wire", "1"}, {"glass", "1"}, {"fmt", "555"}, {"fmt", "565"}}) {
        auto params = view;
        params.emplace(name, value);
        const Response r = Get("/api/frame", params);
        ASSERT_EQ(r.status, 200) << name;
        // Each new picture is compared with all earlier ones, not just the plain view: 1 + 2 + 3 +
        // 4 = 10 comparisons for the four choices.
        for (const std::string& other : pictures) EXPECT_NE(r.body, other) << name << "=" << value;
        pictures.push_back(r.body);
    }
    // A steady view frames every animation frame: another camera than frame 0's own fit.
    auto steady = view;
    steady.emplace("frame", "0");
    const std::string own = Get("/api/frame", steady).body;
    steady.emplace("steady", "1");
    EXPECT_NE(Get("/api/frame", steady).body, own);
    // The selected-edge pattern shows once points are selected.
    auto edges = view;
    edges.emplace("edges", "1");
    // This has to come before the selection below: with nothing selected, asking for edges must
    // leave the picture unchanged.
    EXPECT_EQ(Get("/api/frame", edges).body, pictures[0]);
    // Corners are inclusive pixels, so 0 to 95 covers the whole 96 pixel view.
    Post("/api/select", {{"w", "96"}, {"h", "96"}, {"x0", "0"}, {"y0", "0"}, {"x1", "95"}, {"y1", "95"}});
    const std::string marked = Get("/api/frame", view).body;
    EXPECT_NE(marked, pictures[0]);  // selected points are marked
    EXPECT_NE(Get("/api/frame", edges).body, marked);
}

// Sequence numbers are kept per client. After 5 from "a", its 4 is stale and gets 204, an answer
// without a body, while 1 from "b" is still drawn. The refused 4 does not stop "a" from going on
// with 6.
TEST_F(ViewHandlers, AFrameOvertakenByANewerOneOfThePageIsNotDrawn) {
    EXPECT_EQ(Get("/api/frame", {{"w", "32"}, {"h", "32"}, {"client", "a"}, {"seq", "5"}}).status, 200);
    EXPECT_EQ(Get("/api/frame", {{"w", "32"}, {"h", "32"}, {"client", "a"}, {"seq", "4"}}).status, 204);
    EXPECT_EQ(Get("/api/frame", {{"w", "32"}, {"h", "32"}, {"client", "b"}, {"seq", "1"}}).status, 200);
    EXPECT_EQ(Get("/api/frame", {{"w", "32"}, {"h", "32"}, {"client", "a"}, {"seq", "6"}}).status, 200);
}

TEST_F(ViewHandlers, PickReportsTheVisibleFaceWithItsRecords) {
    const std::multimap<std::string, std::string> view{{"w", "200"}, {"h", "200"}};
    // Copies the view for each call, because adding x and y to a shared multimap would pile up
    // repeated parameters.
    auto at = [&](int x, int y) {
        auto params = view;
        params.emplace("x", std::to_string(x));
        params.emplace("y", std::to_string(y));
        return Body(Get("/api/pick", params));
    };
    const json middle = at(100, 100);
    // Stops here on a miss, since the checks below read the corners and texture of a face that was
    // hit.
    ASSERT_GE(middle["face"].get<int>(), 0) << middle.dump();
    EXPECT_EQ(middle["points"].size(), 3u);
    // The face record and the list of corners must name the same point first, so both keep one
    // order.
    EXPECT_EQ(middle["record"]["points"][0], middle["points"][0]["index"]);
    EXPECT_EQ(middle["texture"]["name"], "texture");  // the MD2 importer's skin placeholder
    // A pixel that shows no face answers with face -1 and is not an error.
    EXPECT_EQ(at(0, 0)["face"], -1);
}

// The calls build on each other's selection, so their order matters.
TEST_F(ViewHandlers, SelectionFollowsTheRectangleAndTheMode) {
    const std::size_t points = document_->tables().points.size();
    // Returns how many points are selected after the request, not how many that request changed.
    auto select = [&](const char* x0, const char* y0, const char* x1, const char* y1, const char* mode) {
        return Body(Post("/api/select", {{"w", "200"}, {"h", "200"}, {"x0", x0}, {"y0", y0}, {"x1", x1},
                                         {"y1", y1}, {"mode", mode}}))["selected_points"].get<std::size_t>();
    };
    EXPECT_EQ(select("0", "0", "199", "199", "replace"), points);
    // All points were selected by the call before, so toggling the same rectangle clears them.
    // That leaves an empty selection for the half-view count that follows.
    EXPECT_EQ(select("0", "0", "199", "199", "toggle"), 0u);
    const std::size_t left = select("0", "0", "99", "199", "add");
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, points);
    // Columns 100 to 199 join the 0 to 99 selected before, so together they reach all points.
    EXPECT_EQ(select("199", "199", "100", "0", "add"), points);  // corners in any order
    // Unlike a pick, a rectangle may lie outside the picture. It catches nothing, and in replace
    // mode that empties the selection.
    EXPECT_EQ(select("-5", "-5", "-5", "-5", "replace"), 0u);
}

TEST_F(ViewHandlers, ToolRunsChangeTheModelAndUndoRestoresIt) {
    // Held by value, so the copy keeps the old tables while the tool changes the document.
    const host::Tables before = document_->tables();
    // The splitter works on selected edges; without a selection it would show a message box and
    // split nothing.
    Post("/api/select", {{"w", "200"}, {"h", "200"}, {"x0", "0"}, {"y0", "0"}, {"x1", "199"}, {"y1", "199"}});
    const host::Tables selected = document_->tables();
    const Response run = Post("/api/tool", {{"name", "EdgeSplitter"}});
    ASSERT_EQ(run.status, 200) << run.body;
    EXPECT_EQ(Body(run)["status"], "done");
    EXPECT_GT(document_->tables().faces.size(), before.faces.size());
    // The selection made earlier is not in the list, so selecting is not an undo step of its own.
    EXPECT_EQ(Body(run)["info"]["undo"], json::array({"EdgeSplitter"}));
    EXPECT_FALSE(Body(run)["info"]["animations_playable"]);  // new points have no frames
    // Frame 1 exists in the sample as loaded, but is refused now that the split model can no
    // longer be animated.
    EXPECT_EQ(Get("/api/frame", {{"frame", "1"}}).status, 400);
    const std::size_t split = document_->tables().faces.size();

    EXPECT_EQ(Post("/api/undo").status, 200);
    EXPECT_EQ(document_->tables().faces.size(), selected.faces.size());
    EXPECT_EQ(document_->tables().points.size(), selected.points.size());
    // The tool run was the single step, so a second undo finds nothing and answers 409. Redo
    // behaves the same way below.
    EXPECT_EQ(Post("/api/undo").status, 409);
    EXPECT_EQ(Post("/api/redo").status, 200);
    EXPECT_EQ(document_->tables().faces.size(), split);
    EXPECT_EQ(Post("/api/redo").status, 409);
}

// A tool with a dialog takes two requests. The first, without fields, returns the form; the second
// sends the values as "f" plus the control's number and runs the tool.
TEST_F(ViewHandlers, TheSoftSplittersDialogComesBackAsAFormAndItsRangeIsKept) {
    Post("/api/select", {{"w", "200"}, {"h", "200"}, {"x0", "0"}, {"y0", "0"}, {"x1", "199"}, {"y1", "199"}});
    const std::size_t faces = document_->tables().faces.size();
    const json form = Body(Post("/api/tool", {{"name", "SoftSplitter"}}));
    ASSERT_EQ(form["status"], "dialog") << form.dump();
    EXPECT_EQ(document_->tables().faces.size(), faces);  // stopped at the dialog
    const json& dialog = form["dialog"];
    EXPECT_EQ(dialog["caption"], "Параметры сглаживания");
    EXPECT_EQ(dialog["width"], 169);
    // Indexed by control number so the checks do not depend on the order of the controls. An
    // absent number yields a null entry, which fails the comparison instead of crashing.
    std::map<int, json> controls;
    for (const json& c : dialog["controls"]) controls[c["id"].get<int>()] = c;
    EXPECT_EQ(controls[1]["text"], "OK");
    EXPECT_EQ(controls[2]["text"], "Отмена");
    EXPECT_EQ(controls[-1]["text"], "Процент сглаживания :");
    EXPECT_EQ(controls[1000]["text"], "50");  // what the dialog procedure put there
    EXPECT_EQ(controls[1000]["x"], 92);
    EXPECT_EQ(controls[1000]["min"], 0);
    EXPECT_EQ(controls[1000]["max"], 100);
    EXPECT_TRUE(controls[1000]["digits_only"]);

    // 101 is the first value past the maximum of 100. A refused value answers "rejected" with 400
    // instead of being clamped.
    for (const char* refused : {"500", "101", "-5", "", "7a"}) {
        const Response r = Post("/api/tool", {{"name", "SoftSplitter"}, {"f1000", refused}});
        EXPECT_EQ(r.status, 400) << refused;
        EXPECT_EQ(Body(r)["status"], "rejected");
    }
    EXPECT_EQ(document_->tables().faces.size(), faces);
    // The selection made at the start survives the five refusals, so this run still has something
    // to split.
    const json done = Body(Post("/api/tool", {{"name", "SoftSplitter"}, {"f1000", "40"}}));
    EXPECT_EQ(done["status"], "done") << done.dump();
    EXPECT_GT(document_->tables().faces.size(), faces);
}

TEST_F(ViewHandlers, AFailedToolRunLeavesTheModelAsItWas) {
    // The probe plug-in empties the face table, then fails.
    ::setenv("VEXO_PROBE_COMMANDS", "send:1228:0:0 fail", 1);
    const host::Tables before = document_->tables();
    // The environment variable is set around this one request only, so later tests in the same
    // process do not see it.
    const Response r = Post("/api/tool", {{"name", "test_probe"}});
    ::unsetenv("VEXO_PROBE_COMMANDS");
    EXPECT_EQ(r.status, 422) << r.body;
    EXPECT_EQ(Body(r)["status"], "failed");
    EXPECT_THAT(Body(r)["error"].get<std::string>(), HasSubstr("test_probe"));
    // The plug-in had already emptied the table when it failed, so equal counts mean the handlers
    // put the old model back.
    EXPECT_EQ(document_->tables().faces.size(), before.faces.size());
    // A failed run leaves no undo step, as there is no change to take back.
    EXPECT_EQ(Body(r)["info"]["undo"].size(), 0u);
    EXPECT_EQ(Get("/api/frame", {{"w", "16"}, {"h", "16"}}).status, 200);
}

TEST_F(ViewHandlers, MessageBoxesComeBackAsNoticesWithTheirIconKind) {
    const json r = Body(Post("/api/tool", {{"name", "EdgeSplitter"}}));  // nothing selected
    ASSERT_EQ(r["notices"].size(), 1u) << r.dump();
    EXPECT_EQ(r["notices"][0]["caption"], "Edge Splitter");
    EXPECT_EQ(r["notices"][0]["text"], "Не выделено ни одного ребра");
    EXPECT_NE(r["notices"][0]["icon"], "none");
}

// Names resolve through the header, so IDD_X becomes 7 and W becomes 40, while IDOK is known
// without it as 1. The second dialog has a size that cannot be resolved and is dropped without
// losing the first.
TEST(ViewDialogResource, TheReaderFollowsTheScriptAndStopsAtWhatItCannotRead) {
    const std::string header = "#define IDD_X 7\n#define IDC_F 1001\n#define W 40\n";
    const std::string script =
        "#include <windows.h>\n// comment\nIDD_X DIALOG 0, 0, W, 30\nSTYLE DS_MODALFRAME\n"
        "CAPTION \"\\317\\360\"\nBEGIN\n  LTEXT \"a\\\"b\", -1, 1, 2, 3, 4\n"
        "  EDITTEXT IDC_F, 5, 6, 7, 8, ES_NUMBER\n  PUSHBUTTON \"OK\", IDOK, 9, 10, 11, 12\nEND\n"
        "8 DIALOG 0, 0, UNKNOWN_NAME, 1\n";
    const std::vector<DialogResource> dialogs = ParseDialogs(script, header);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].id, 7);
    EXPECT_EQ(dialogs[0].width, 40);
    // The octal escapes 317 and 360 are the bytes CF and F0, which are these two letters in
    // Windows-1251; the reader returns them as UTF-8.
    EXPECT_EQ(dialogs[0].caption, "Пр");
    ASSERT_EQ(dialogs[0].controls.size(), 3u);
    EXPECT_EQ(dialogs[0].controls[0].text, "a\"b");
    EXPECT_EQ(dialogs[0].controls[1].id, 1001);
    EXPECT_TRUE(dialogs[0].controls[1].digits_only);
    EXPECT_EQ(dialogs[0].controls[2].id, 1);
    EXPECT_EQ(dialogs[0].controls[2].height, 12);
    // Scripts that break off in mid-statement or inside a string must give an empty list, not an
    // exception or an endless read.
    for (const char* cut : {"1 DIALOG", "1 DIALOG 0, 0, 5, 5\nCAPTION", "1 DIALOG 0,0,5,5 BEGIN LTEXT \"x", "\""}) {
        EXPECT_TRUE(ParseDialogs(cut, "").empty()) << cut;
    }
    EXPECT_FALSE(FindPluginDialog("EdgeSplitter", 101));
    EXPECT_TRUE(FindPluginDialog("SoftSplitter", 101));
}

// Three pixels take 9 bytes. The source pads each row to 10 and the file to 12, so rows must be
// copied one at a time, leaving the source padding out.
TEST(ViewEncode, TheBitmapHoldsEveryPixelBottomUp) {
    cli::Image image;
    image.width = 3;
    image.height = 2;
    image.stride = 10;
    image.bgr.assign(20, 0);
    for (int i = 0; i < 9; ++i) image.bgr[i] = static_cast<char>(i + 1);        // top row
    for (int i = 0; i < 9; ++i) image.bgr[10 + i] = static_cast<char>(i + 11);  // bottom row
    const std::string bmp = EncodeBmp(image);
    // 14 bytes of file header and 40 of info header come before the two rows of 12, which makes 78
    // in all.
    ASSERT_EQ(bmp.size(), 54u + 2 * 12);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Offset 54 holds the bottom row, which starts with 11. The top row follows at 54 + 12 = 66,
    // its ninth byte is at 74, and 75 is padding.
    EXPECT_EQ(bmp[54], 11);  // rows bottom up, each padded to 4 bytes
    EXPECT_EQ(bmp[66], 1);
    EXPECT_EQ(bmp[66 + 8], 9);
    EXPECT_EQ(bmp[66 + 9], 0);
    EXPECT_NE(NewToken(), NewToken());
    EXPECT_EQ(NewToken().size(), 32u);
}

}  // namespace
}  // namespace vexo::view

namespace vexo::view {
namespace {

TEST(ViewCommand, ADamagedOrMissingModelEndsWithOneLineBeforeAnyServerStarts) {
    // The process number keeps test processes running side by side out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("vexo_view_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The length 8 is given because the text holds zero bytes, at which a plain C string would
    // end. The result is the MD2 magic and version number with the rest of the header cut off.
    const Case cases[] = {{"empty.md2", ""}, {"cut.md2", std::string("IDP2\x08\x00\x00\x00", 8)}, {"noise.3ds", "not a model"}};
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        std::ofstream(file, std::ios::binary) << c.bytes;
        std::ostringstream out, err;
        EXPECT_EQ(cli::RunCommand({"view", file.string()}, VEXO_BIN_DIR, out, err), 1) << c.name;
        const std::string said = err.str();
        EXPECT_THAT(said, HasSubstr(c.name));
        // Exactly one line break, so the user gets a single line that names the file and no
        // further output on that stream.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(out.str().find("http://"), std::string::npos);
    }
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunCommand({"view", (dir / "missing.md2").string()}, VEXO_BIN_DIR, out, err), 1);
    EXPECT_EQ(cli::RunCommand({"view", "a.md2", "b.md2"}, VEXO_BIN_DIR, out, err), 1);
    EXPECT_EQ(cli::RunCommand({"view", "a.md2", "--port", "70000"}, VEXO_BIN_DIR, out, err), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vexo::view

namespace vexo::view {
namespace {

// Downloads go by position in the list of the latest export, not by file name, so a request cannot
// name a path.
TEST_F(ViewHandlers, ExportsAreWrittenByTheConverterAndOnlyTheyAreServed) {
    EXPECT_EQ(Get("/api/download", {{"file", "0"}}).status, 404);  // nothing exported yet
    EXPECT_EQ(Post("/api/export", {{"format", "exe"}}).status, 400);
    const json obj = Body(Post("/api/export", {{"format", "obj"}}));
    ASSERT_TRUE(obj.contains("files")) << obj.dump();
    // Stops here if the list is too short, since the next check reads its first entry.
    ASSERT_GE(obj["files"].size(), 2u);  // the .obj and its .mtl (and the texture)
    EXPECT_EQ(obj["files"][0]["name"], "gem.obj");
    const Response file = Get("/api/download", {{"file", "0"}});
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body.size(), obj["files"][0]["size"].get<std::size_t>());
    // A line starting with "f" is a face in OBJ, so the file holds geometry and not just a header.
    EXPECT_THAT(file.body, HasSubstr("\nf "));
    const json glb = Body(Post("/api/export", {{"format", "glb"}}));
    ASSERT_EQ(glb["files"].size(), 1u);
    EXPECT_EQ(Get("/api/download", {{"file", "0"}}).body.substr(0, 4), "glTF");
    // Position 1 was valid after the OBJ export, which wrote at least two files. The GLB export
    // wrote one and replaced the list, so the position is now unknown and gives 404, while a
    // negative one is malformed and gives 400.
    EXPECT_EQ(Get("/api/download", {{"file", "1"}}).status, 404);  // the OBJ's files went with it
    EXPECT_EQ(Get("/api/download", {{"file", "-1"}}).status, 400);
    const json tables = Body(Post("/api/export", {{"format", "json"}}));
    EXPECT_EQ(tables["files"][0]["name"], "gem.json");
    EXPECT_EQ(json::parse(Get("/api/download", {{"file", "0"}}).body)["faces"].size(), 8u);
}

}  // namespace
}  // namespace vexo::view
