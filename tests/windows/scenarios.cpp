// The scenarios: every deliverable loaded the way a host loads it, its texts, runs of each
// tool on small models with results worked out by hand, each importer on the bundled
// samples, refusals, and the raster library drawing into buffers.
//
//     vexo_win32_host   <samples folder> <work folder> <transcript file>   (Windows / Wine)
//     vexo_win32_golden <samples folder> <work folder> <transcript file>   (native build)
//
// Each writes its transcript and lists every failed check; the exit code is 1 when a check
// failed. scripts/test-windows compares the two transcripts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>

#include "host_model.hpp"
#include "vexo_common/cp1251.hpp"

namespace vexo::harness {
// Declared outside the unnamed namespace because the definition lives in another translation unit;
// inside it the name would get internal linkage and main could not link to it.
void RasterScenario(const std::string& work);

namespace {

// Boxes of the latest run only: the box callback in main appends to it, RunPlugin empties it
// before the tool starts, and ExpectBoxes reads it afterwards.
std::vector<BoxSeen> g_boxes;
// Answers waiting for dialogs, in order. A scenario queues a plan before RunPlugin, and the dialog
// callback in main takes the front one when a dialog appears.
std::deque<DialogPlan> g_plans;
std::vector<DialogSeen> g_dialogs;
// Expected, together with kDefaultCaption, in the scenarios where the host refuses a request.
const std::string kFailureText = "error executing dll function";
// What a box with a null caption shows: "Error", or its translation on a system in another
// language. Learnt from a box of our own before the scenarios run.
std::string g_default_caption;
// True only around the probe box in main. The box callback then stores the caption instead of
// recording a box, so the probe reaches neither g_boxes nor the transcript.
bool g_probing = false;
// Placeholder with two uses: ExpectBoxes replaces it with g_default_caption before comparing, and
// the box callback writes it to the transcript in place of the real caption, so the transcript
// does not depend on the system's language.
const std::string kDefaultCaption = "(system default)";

// A Windows-1251 text written as UTF-8 here.
#define CP(text) std::string(vexo::Cp1251(text).c_str())

// Nine significant digits are enough to tell any two different float values apart, so a difference
// in the last bit of a float shows in the transcript.
std::string Fmt(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// Takes the selection before the object, the reverse of their order in the record: Pt(4, 1, 3, 1,
// 2) is selected with 1 and belongs to object 2.
PointRecord Pt(float x, float y, float z, int selected = 0, int object = 0) {
    return PointRecord{x, y, z, object, 0, selected};
}

FaceRecord Fc(int a, int b, int c, int flags, int colour) { return FaceRecord{{a, b, c}, flags, colour}; }

NormalRecord Nm(float x, float y, float z, int point) { return NormalRecord{x, y, z, 0, 0, point}; }

// The list must hold two values for each corner, since the loop reads on without checking for its
// end: {0, 0, 10, 20, 13, 25} gives the corners (0, 0), (10, 20) and (13, 25).
TextureFaceRecord Tf(int reserved, int texture, int face, std::initializer_list<int> uv) {
    TextureFaceRecord t{};
    t.reserved = reserved;
    t.texture = texture;
    t.face = face;
    auto it = uv.begin();
    for (auto& corner : t.uv) {
        corner[0] = *it++;
        corner[1] = *it++;
    }
    return t;
}

// The record starts zeroed and snprintf cuts a name that is too long, so the field stays
// terminated and the bytes after the name are zero.
TextureNameRecord Tn(const char* name) {
    TextureNameRecord t{};
    std::snprintf(t.name, sizeof t.name, "%s", name);
    return t;
}

ConnectionRecord Cn(float x, float y, float z, int parent) {
    ConnectionRecord c{};
    c.x = x;
    c.y = y;
    c.z = z;
    c.parent = static_cast<std::uint16_t>(parent);
    return c;
}

// These overloads compare bytes, not values: 0.0f and -0.0f count as different, and a coordinate
// must match to the last bit. Expected results therefore have to be exactly representable or
// computed to the same bits; the soft splitter's rounded results are compared with a tolerance
// instead.
bool Same(const PointRecord& a, const PointRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const FaceRecord& a, const FaceRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const NormalRecord& a, const NormalRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const DimensionRecord& a, const DimensionRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const BindingRecord& a, const BindingRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const TextureFaceRecord& a, const TextureFaceRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Picks the host table by record type and compares it with the expected one in order, so the same
// records in another order fail.
template <class Record>
void ExpectTable(const std::vector<Record>& expected) {
    const char* name = RecordInfo<Record>::name;
    const auto& got = TheHost().Table<Record>();
    // A wrong count ends the comparison here, because the loop below indexes both tables with the
    // same i.
    if (!Check(got.size() == expected.size(), std::string(name) + ": " + std::to_string(got.size()) +
                                                   " records, expected " + std::to_string(expected.size()))) {
        return;
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        Check(Same(got[i], expected[i]), std::string(name) + " record " + std::to_string(i) + " differs");
    }
}

// Both sequences are written out in the same format and compared as text, which covers values,
// order and length at once and lets the failure message show them side by side.
void ExpectCodes(std::initializer_list<unsigned> codes) {
    const auto& got = TheHost().Codes();
    std::string g, e;
    for (unsigned c : got) g += " " + std::to_string(c);
    for (unsigned c : codes) e += " " + std::to_string(c);
    Check(g == e, "requests" + g + ", expected" + e);
}

// The run showed exactly these boxes (text, caption, icon, owner), each with the OK button alone.
void ExpectBoxes(std::initializer_list<std::array<std::string, 4>> boxes) {
    // With a wrong number of boxes the walk below could read past the end of g_boxes, so it is
    // skipped.
    if (!Check(g_boxes.size() == boxes.size(), std::to_string(g_boxes.size()) + " message boxes, expected " +
                                                   std::to_string(boxes.size()))) {
        return;
    }
    std::size_t i = 0;
    for (const auto& e : boxes) {
        const BoxSeen& b = g_boxes[i++];
        Check(b.text == e[0], "box text \"" + Quote(b.text) + "\", expected \"" + Quote(e[0]) + "\"");
        const std::string want = e[1] == kDefaultCaption ? g_default_caption : e[1];
        Check(b.caption == want, "box caption \"" + Quote(b.caption) + "\", expected \"" + Quote(want) + "\"");
        Check(b.icon == e[2], "box icon " + b.icon + ", expected " + e[2]);
        Check(b.owner == e[3], "box owner " + b.owner + ", expected " + e[3]);
        Check(b.buttons == "ok", "box buttons " + b.buttons + ", expected ok");
    }
}


// Runs one tool between a clean start and a check of what it left behind. When the plugin cannot
// be had, the result is -1, which differs from the 0 or 1 the scenarios expect, so their own
// result check fails too.
int RunPlugin(const std::string& name, const char* argument = nullptr, const std::string& shown = "") {
    Plugin* p = GetPlugin(name);
    if (p == nullptr) return -1;
    g_boxes.clear();
    g_dialogs.clear();
    // The result is dropped on purpose: this discards a focus noted before the run, so the value
    // taken after it belongs to this run's dialog.
    TakeDialogFirstFocus();
    const int r = TheHost().Run(*p, argument, shown);
    const int focus = TakeDialogFirstFocus();
    // The dialog lets the system place the focus: the first tab stop, the OK button.
    if (!g_dialogs.empty() && focus != -1) {
        Check(focus == IDOK, "the dialog's focus went first to control " + std::to_string(focus) + ", not OK");
    }
    Check(g_plans.empty(), "a planned dialog was not shown");
    // Emptied even after the failed check above, so that a plan left over here does not answer a
    // dialog of the next scenario.
    g_plans.clear();
    return r;
}

// ---- Texts ----

struct Texts {
    const char* plugin;
    int type;
    std::string info0, info1;    // expected prefixes of GetInfo(0) and GetInfo(non-zero)
    bool info_exact1;            // GetInfo(non-zero) is exactly info1
    // The same for GetInfo(0). Mind the order when adding a row: the flag for non-zero languages
    // comes first. PointBinder's "true, false" means an exact text for those and only a prefix for
    // language 0.
    bool info_exact0;
    std::string label0, label1;  // exact ReturnLabel(0) and ReturnLabel(non-zero)
};

void TextsScenario() {
    BeginScenario("entry-point texts");
    // The expected texts are compared byte for byte after conversion to Windows-1251, so spelling,
    // double spaces and line breaks must stay as the plugins return them. Those that end in an
    // author line are prefixes: what follows that line is written to the transcript but not
    // checked.
    const std::string area = CP("Vexo Area\nСоздает под моделью прямоуольник, ограничивающий ее по осям x и z, и "
                                "устанавливает объекты - размеры.\nАвтор : ");
    const std::string edge = CP("Деление выделенных граней по ребрам.\nВыделите точки, образующие ребра граней и "
                                "они поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 ребро) "
                                "треугольника.\nАвтор : ");
    const std::string soft = CP("Деление выделенных граней по ребрам со сглаживанием.\nВыделите точки, образующие "
                                "ребра граней и они поделяться на 4 (если выделены 3 ребра), или 2 (выделено 1 "
                                "ребро) треугольника.  ВНИМАНИЕ : Для проведения сглаживания необходимо, чтобы "
                                "модель содержала нормали.\nАвтор : ");
    const std::string bind = CP("Простое создание привязок. Выберите необходимые точки и они будут привязаны к "
                                "ближайшим соединениям (расстояние определяется до середины соединения).\nАвтор: ");
    const std::string borvin = CP("Импорт файлов Orlo Borvin\nДля внутреннего пользования\nАвтор : ");
    const Texts all[] = {
        {"Import3DS", 1, CP("Импорт файлов Autodesk 3dStudio\n Автор : "),
         "Autodesk 3dStudio format files Import\n Autor : ", false, false,
         CP("Autodesk 3dStudio файл (*.3ds)|*.3ds|"), "Autodesk 3dStudio file (*.3ds)|*.3ds|"},
        {"ImportMD2", 1, CP("описание плагина"), "this is some plug-in", true, true,
         "Quake2 Model files (*.md2)|*.md2|", "Quake2 Model files (*.md2)|*.md2|"},
        {"ImportBorvin", 1, borvin, borvin, false, false, CP("Borvin файл (*.bvn)|*.bvn|"),
         CP("Borvin файл (*.bvn)|*.bvn|")},
        {"Vexo Area", 3, area, area, false, false, "Vexo Area", "Vexo Area"},
        {"EdgeSplitter", 3, edge, edge, false, false, CP("Разбить грани по ребрам"), CP("Разбить грани по ребрам")},
        {"SoftSplitter", 3, soft, soft, false, false, CP("Разбить со сглаживанием"), CP("Разбить со сглаживанием")},
        {"PointBinder", 3, bind, "Simple Connect Creating", true, false, CP("Создать привязки"),
         "Simple Connect Creating"},
    };
    for (const auto& t : all) {
        Plugin* p = GetPlugin(t.plugin);
        if (p == nullptr) continue;
        const int type = p->entry.GetType();
        Emit(std::string(t.plugin) + " GetType " + std::to_string(type));
        Check(type == t.type, std::string(t.plugin) + ": GetType " + std::to_string(type));
        // Zero selects the first text and every other value the second; 7 and -1 show that the
        // plugins test for non-zero rather than for 1.
        for (int language : {0, 1, 7, -1}) {
            const char* info = p->entry.GetInfo(language);
            const char* label = p->entry.ReturnLabel(language);
            Emit(std::string(t.plugin) + " GetInfo(" + std::to_string(language) + ") \"" + Quote(info) + "\"");
            Emit(std::string(t.plugin) + " ReturnLabel(" + std::to_string(language) + ") \"" + Quote(label) + "\"");
            // A null result becomes an empty string here, because building a std::string from a
            // null pointer is undefined.
            const std::string i = info != nullptr ? info : "";
            const std::string l = label != nullptr ? label : "";
            const std::string& want_info = language == 0 ? t.info0 : t.info1;
            const bool exact = language == 0 ? t.info_exact0 : t.info_exact1;
            // rfind with start position 0 can match only at the very beginning, which makes it a
            // prefix test.
            Check(exact ? i == want_info : i.rfind(want_info, 0) == 0,
                  std::string(t.plugin) + ": GetInfo(" + std::to_string(language) + ") is \"" + Quote(i) + "\"");
            Check(l == (language == 0 ? t.label0 : t.label1),
                  std::string(t.plugin) + ": ReturnLabel(" + std::to_string(language) + ") is \"" + Quote(l) + "\"");
            // The texts are static: asking again gives the same storage.
            Check(p->entry.GetInfo(language) == info && p->entry.ReturnLabel(language) == label,
                  std::string(t.plugin) + ": texts are not static");
        }
    }
}

// ---- Vexo Area ----

void AreaScenario() {
    // The tool takes the extent of the model in x and z and lays a rectangle at its lowest y. Here
    // x runs from -1 to 4, z from 0 to 3 and the lowest y is 1, so the corners are (-1, 1, 3), (4,
    // 1, 3), (4, 1, 0) and (-1, 1, 0), appended as points 3 to 6.
    Host& h = TheHost();
    BeginScenario("Vexo Area: rectangle under three points");
    h.Clear();
    h.empty_as_null = true;  // no dimension records yet: a null pointer with count 0
    h.Put(std::vector<PointRecord>{Pt(0, 2, 0), Pt(4, 1, 3, 1, 2), Pt(-1, 5, 2)});
    h.Put(std::vector<FaceRecord>{Fc(0, 1, 2, 0x50C1, 0x9B9B9B)});
    // The argument is a non-null address that points to no string of ours: this tool has no use
    // for its argument and must not read it.
    Check(RunPlugin("Vexo Area", reinterpret_cast<const char*>(0x1234)) == 1, "result is not 1");
    ExpectCodes({1227, 1225, 1231, 1228, 1226, 1232});
    ExpectBoxes({});
    // Corner 4 lies exactly on the existing point 1 and is still added as a point of its own,
    // without that point's selection and object.
    ExpectTable(std::vector<PointRecord>{Pt(0, 2, 0), Pt(4, 1, 3, 1, 2), Pt(-1, 5, 2), Pt(-1, 1, 3),
                                                  Pt(4, 1, 3), Pt(4, 1, 0), Pt(-1, 1, 0)});
    ExpectTable(std::vector<FaceRecord>{Fc(0, 1, 2, 0x50C1, 0x9B9B9B), Fc(3, 4, 5, 0x4905, 0xFF0000),
                                                Fc(3, 5, 6, 0x4905, 0xFF0000)});
    // Two dimensions are enough for the rectangle: 3-4 measures its side along x (5 units) and 4-5
    // its side along z (3 units).
    ExpectTable(std::vector<DimensionRecord>{{{3, 4}}, {{4, 5}}});

    BeginScenario("Vexo Area: a second run adds the same rectangle");
    h.empty_as_null = false;
    Check(RunPlugin("Vexo Area") == 1, "result is not 1");
    // The first rectangle is now part of the model but does not widen it, so the second has the
    // same corners. They go after the 7 existing points as 7 to 10, which makes 11 and moves the
    // new dimensions to 7-8 and 8-9.
    auto points = h.Table<PointRecord>();
    Check(points.size() == 11 && Same(points[7], Pt(-1, 1, 3)) && Same(points[10], Pt(-1, 1, 0)),
          "second rectangle corners differ");
    ExpectTable(std::vector<DimensionRecord>{{{3, 4}}, {{4, 5}}, {{7, 8}}, {{8, 9}}});

    // A point without faces is not enough: the tool stops after its first request, tells the user
    // and still returns 1, since nothing failed.
    BeginScenario("Vexo Area: no faces");
    h.Clear();
    h.Put(std::vector<PointRecord>{Pt(1, 1, 1)});
    Check(RunPlugin("Vexo Area") == 1, "result is not 1");
    ExpectCodes({1227});
    ExpectBoxes({{CP("Модель не содержит граней"), "Edge Splitter", "information", "none"}});

    BeginScenario("Vexo Area: the host refuses the points set");
    h.Clear();
    h.Put(std::vector<PointRecord>{Pt(0, 0, 0), Pt(1, 1, 1), Pt(2, 0, 2)});
    h.Put(std::vector<FaceRecord>{Fc(0, 1, 2, 0x50C1, 0x9B9B9B)});
    h.refuse_code = 1226;
    Check(RunPlugin("Vexo Area") == 0, "result is not 0");
    ExpectCodes({1227, 1225, 1231, 1228, 1226});
    ExpectBoxes({{kFailureText, kDefaultCaption, "none", "none"}});
    // The faces (1228) were accepted before the points (1226) were refused and nothing is rolled
    // back: 1 + 2 = 3 faces, while the points remain the original 3.
    Check(h.Count<FaceRecord>() == 3 && h.Count<PointRecord>() == 3, "tables before the refusal are not kept");
}

// ---- EdgeSplitter / SoftSplitter ----

void PutSplitModel(Host& h) {
    // Two faces share the edge 1-2 and run along it in opposite directions. The scenarios change
    // the edit mode and the refusal settings after this call and count on the next one to start
    // afresh.
    h.Clear();
    // The selection 5 on point 2 shows that any non-zero value counts as selected; the new point
    // gets 1, not 5.
    h.Put(std::vector<PointRecord>{Pt(0, 0, 0, 0, 1), Pt(2, 0, 0, 1, 0), Pt(0, 2, 0, 5, 2), Pt(2, 2, 0)});
    h.Put(std::vector<FaceRecord>{Fc(0, 1, 2, 0x30C1, 0x9B9B9B), Fc(2, 1, 3, 0x50C1, 0x112233)});
    // Odd sums on the shared edge make the rounding visible: (10, 20) and (13, 25) meet at (11,
    // 22), and (-3, -4) and (0, 0) at (-1, -2). Halves are cut towards zero; rounding down would
    // give -2 for -1.5.
    h.Put(std::vector<TextureFaceRecord>{Tf(7, 0, 0, {0, 0, 10, 20, 13, 25}),
                                                        Tf(0, 0, 1, {-3, -4, 0, 0, 5, 5})});
    h.Put(std::vector<TextureNameRecord>{Tn("a.bmp")});
    h.Put(std::vector<NormalRecord>{Nm(0, 1, 0, 1), Nm(1, 0, 0, 2)});
    // Point 2 alone is bound, to connection 0. The middle of 1-2 takes over that connection
    // although point 1 has none, and the 9 in the first field is not copied: {0, 0, 4}.
    BindingRecord b{9, 0, 2};
    h.Put(std::vector<BindingRecord>{b});
    h.Put(std::vector<ConnectionRecord>{Cn(0, 0, 0, 0)});
}

void EdgeSplitScenario() {
    Host& h = TheHost();
    BeginScenario("EdgeSplitter: two faces sharing the selected edge 1-2");
    PutSplitModel(h);
    Check(RunPlugin("EdgeSplitter") == 1, "result is not 1");
    // The first six requests read the model and the last five write it back. The runs that end
    // early below stop at a known place in this sequence.
    ExpectCodes({1224, 1227, 1225, 1239, 1237, 1229, 1228, 1226, 1230, 1238, 1240});
    ExpectBoxes({});
    // Both faces use the one new point 4, so a shared edge is split once and the surface stays
    // closed. Each half keeps the direction, flags and colour of its face: (0, 1, 2) becomes (0,
    // 1, 4) and (0, 4, 2).
    ExpectTable(std::vector<FaceRecord>{Fc(0, 1, 4, 0x30C1, 0x9B9B9B), Fc(0, 4, 2, 0x30C1, 0x9B9B9B),
                                                Fc(2, 4, 3, 0x50C1, 0x112233), Fc(4, 1, 3, 0x50C1, 0x112233)});
    ExpectTable(std::vector<PointRecord>{Pt(0, 0, 0, 0, 1), Pt(2, 0, 0, 1, 0), Pt(0, 2, 0, 5, 2),
                                                  Pt(2, 2, 0), Pt(1, 1, 0, 1, 2)});
    // The new normal is the plain average of the two and is not scaled back to length 1.
    ExpectTable(std::vector<NormalRecord>{Nm(0, 1, 0, 1), Nm(1, 0, 0, 2), Nm(0.5f, 0.5f, 0, 4)});
    ExpectTable(std::vector<BindingRecord>{{9, 0, 2}, {0, 0, 4}});
    ExpectTable(std::vector<TextureFaceRecord>{
                                   Tf(7, 0, 0, {0, 0, 10, 20, 11, 22}), Tf(7, 0, 1, {0, 0, 11, 22, 13, 25}),
                                   Tf(0, 0, 2, {-3, -4, -1, -2, 5, 5}), Tf(0, 0, 3, {-1, -2, 0, 0, 5, 5})});

    BeginScenario("EdgeSplitter: one face with three selected corners");
    h.Clear();
    h.Put(std::vector<PointRecord>{Pt(0, 0, 0, 1), Pt(4, 0, 0, 1), Pt(0, 4, 0, 1)});
    h.Put(std::vector<FaceRecord>{Fc(0, 1, 2, 0x30C1, 0x9B9B9B)});
    Check(RunPlugin("EdgeSplitter") == 1, "result is not 1");
    // With every edge selected, the middles of 0-1, 1-2 and 2-0 become points 3, 4 and 5. Three
    // faces keep one old corner each and the fourth, (3, 4, 5), fills the centre.
    ExpectTable(std::vector<FaceRecord>{Fc(0, 3, 5, 0x30C1, 0x9B9B9B), Fc(3, 1, 4, 0x30C1, 0x9B9B9B),
                                                Fc(5, 4, 2, 0x30C1, 0x9B9B9B), Fc(3, 4, 5, 0x30C1, 0x9B9B9B)});
    ExpectTable(std::vector<PointRecord>{Pt(0, 0, 0, 1), Pt(4, 0, 0, 1), Pt(0, 4, 0, 1), Pt(2, 0, 0, 1),
                                                  Pt(2, 2, 0, 1), Pt(0, 2, 0, 1)});
    ExpectTable(std::vector<TextureFaceRecord>{});

    BeginScenario("EdgeSplitter: not in points mode");
    PutSplitModel(h);
    h.model().edit_mode = 2;
    Check(RunPlugin("EdgeSplitter") == 0, "result is not 0");
    ExpectCodes({1224});
    ExpectBoxes({{CP("Переведите программу в режим точек и выделите необходимые для разбиения ребра!"),
                  "Edge Splitter", "error", "none"}});

    BeginScenario("EdgeSplitter: no selected edge");
    PutSplitModel(h);
    auto points = h.Table<PointRecord>();
    // Only point 1 stays selected now. An edge needs both of its ends selected, so the tool finds
    // nothing to split after reading the model and sends no set request.
    points[2].selected = 0;
    h.Put(points);
    Check(RunPlugin("EdgeSplitter") == 1, "result is not 1");
    ExpectCodes({1224, 1227, 1225, 1239, 1237, 1229});
    ExpectBoxes({{CP("Не выделено ни одного ребра"), "Edge Splitter", "information", "none"}});

    BeginScenario("EdgeSplitter: no faces");
    PutSplitModel(h);
    h.Put(std::vector<FaceRecord>{});
    // The texture faces refer to faces 0 and 1, so they are removed along with them.
    h.Put(std::vector<TextureFaceRecord>{});
    Check(RunPlugin("EdgeSplitter") == 1, "result is not 1");
    ExpectCodes({1224, 1227});
    ExpectBoxes({{CP("Модель не содержит граней"), "Edge Splitter", "information", "none"}});

    BeginScenario("EdgeSplitter: the host refuses the normals set");
    PutSplitModel(h);
    // Faces and points have been accepted by the time the normals are refused; the two requests
    // that would follow, 1238 and 1240, must not be sent.
    h.refuse_code = 1230;
    Check(RunPlugin("EdgeSplitter") == 0, "result is not 0");
    ExpectCodes({1224, 1227, 1225, 1239, 1237, 1229, 1228, 1226, 1230});
    ExpectBoxes({{kFailureText, kDefaultCaption, "none", "none"}});

    BeginScenario("EdgeSplitter: the host refuses the edit-mode query");
    PutSplitModel(h);
    // Refuses by position instead of by code: the first request of the run, whatever it is.
    h.refuse_at = 1;
    Check(RunPlugin("EdgeSplitter") == 0, "result is not 0");
    ExpectCodes({1224});
    ExpectBoxes({{kFailureText, kDefaultCaption, "none", "none"}});
}

void CheckDialog(const DialogSeen& d) {
    // This is the field's content before the plan's text goes in: runs that type "100" or "7abc"
    // are expected to show 50 here as well.
    Check(d.edit_text == "50", "dialog field holds \"" + Quote(d.edit_text) + "\", expected \"50\"");
    // The rest describes the dialog's resource and is skipped when the harness could not learn
    // about it.
    if (!d.resource_known) return;
    Check(!d.has_owner, "the dialog has an owner window");
    Check(d.caption == CP("Параметры сглаживания"), "dialog caption \"" + Quote(d.caption) + "\"");
    Check(d.ok_text == "OK", "OK button text \"" + Quote(d.ok_text) + "\"");
    Check(d.cancel_text == CP("Отмена"), "Cancel button text \"" + Quote(d.cancel_text) + "\"");
    Check(d.label_text == CP("Процент сглаживания :"), "label text \"" + Quote(d.label_text) + "\"");
    Check(d.tab_stops == std::vector<int>{IDOK, IDCANCEL, 1000}, "tab stops are not OK, Cancel, edit field");
    Check(d.edit_digits_scrolls, "the edit field is not a bordered digits-only field that scrolls");
    Check(d.modal_frame_caption_menu, "the dialog has no modal frame, caption bar or system menu");
    Check(d.layout_error.empty(), "dialog layout:" + d.layout_error);
    // The label sits third and is the one control whose id is not compared.
    Check(d.tab_order.size() == 4 && d.tab_order[0] == IDOK && d.tab_order[1] == IDCANCEL && d.tab_order[3] == 1000,
          "dialog controls are not OK, Cancel, label, edit field");
}

// A face (0, 1, 2) whose only selected edge runs from A = (0, 0, 0) to E = (2, 0, 0).
void PutSoftModel(Host& h, std::vector<NormalRecord> normals) {
    // Point 2 is left unselected, so exactly one edge is split and the new point is always number
    // 3.
    h.Clear();
    h.Put(std::vector<PointRecord>{Pt(0, 0, 0, 1), Pt(2, 0, 0, 1), Pt(1, 0, 5)});
    h.Put(std::vector<FaceRecord>{Fc(0, 1, 2, 0x30C1, 0x9B9B9B)});
    h.Put(normals);
}

struct SoftCase {
    const char* name;
    std::vector<NormalRecord> normals;
    DialogPlan plan;
    double x, y, tolerance;  // expected new point (z = 0); tolerance 0: exact
};

void SoftSplitScenario() {
    Host& h = TheHost();
    // The cosine of 30 degrees. With an x of -0.5 or 0.5 it gives a unit normal that leans 30
    // degrees from the y axis, to one side or the other.
    const float lean = 0.8660254f;
    // The rise above the edge grows in proportion to the percentage: about 0.5002 at 100, 0.2501
    // at 50 and 0.07 * 0.5002 = 0.035014 at 7. Equal and opposite leans keep x at the middle, 1.0;
    // a normal at A alone also shifts the point along the edge, to 0.5670. At 0 percent, or
    // without normals, the result must be the exact middle, hence the tolerance of 0.
    const SoftCase cases[] = {
        {"flat normals, 50", {Nm(0, 1, 0, 0), Nm(0, 1, 0, 1)}, {"50", "ok"}, 1.0, 0.000102, 3e-6},
        {"normals leaning 30 degrees apart, 50", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"50", "ok"}, 1.0,
         0.2501, 2e-4},
        {"normals leaning apart, 100", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"100", "ok"}, 1.0, 0.5002,
         2e-4},
        {"250 counts as 100", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"250", "ok"}, 1.0, 0.5002, 2e-4},
        {"-5 counts as 0", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"-5", "ok"}, 1.0, 0.0, 0},
        {"empty field counts as 0", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"", "ok"}, 1.0, 0.0, 0},
        {"7 followed by letters counts as 7", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"7abc", "ok"}, 1.0,
         0.035014, 2e-4},
        {"normal only at A, 100", {Nm(-0.5f, lean, 0, 0)}, {"100", "ok"}, 0.5670, 0.2501, 2e-4},
        {"Enter confirms 100", {Nm(-0.5f, lean, 0, 0), Nm(0.5f, lean, 0, 1)}, {"100", "enter"}, 1.0, 0.5002, 2e-4},
        {"no normals", {}, {"50", "ok"}, 1.0, 0.0, 0},
    };
    for (const auto& c : cases) {
        BeginScenario(std::string("SoftSplitter: ") + c.name);
        PutSoftModel(h, c.normals);
        // The plan has to be queued before the run, because the tool waits inside its modal dialog
        // until the plan has answered it.
        g_plans.push_back(c.plan);
        Check(RunPlugin("SoftSplitter") == 1, "result is not 1");
        Check(g_dialogs.size() == 1, "the dialog was shown " + std::to_string(g_dialogs.size()) + " times");
        for (const auto& d : g_dialogs) CheckDialog(d);
        ExpectCodes({1224, 1227, 1225, 1239, 1237, 1229, 1228, 1226, 1230, 1238, 1240});
        ExpectBoxes({});
        const auto points = h.Table<PointRecord>();
        // Moves on to the next case, since points[3] below exists only with four records.
        if (!Check(points.size() == 4, "points: " + std::to_string(points.size()) + " records, expected 4")) continue;
        const PointRecord& q = points[3];
        // The exact cases compare as float, the type the point is stored in; the others compare
        // each coordinate on its own, with z expected at 0.
        const bool close_enough = c.tolerance == 0
                              ? q.x == static_cast<float>(c.x) && q.y == static_cast<float>(c.y) && q.z == 0.0f
                              : std::fabs(q.x - c.x) <= c.tolerance && std::fabs(q.y - c.y) <= c.tolerance &&
                                    std::fabs(q.z) <= c.tolerance;
        Check(close_enough, "new point (" + Fmt(q.x) + ", " + Fmt(q.y) + ", " + Fmt(q.z) + "), expected about (" + Fmt(c.x) +
                        ", " + Fmt(c.y) + ", 0)");
        Check(q.selected == 1 && q.object == 0 && q.reserved == 0, "new point flags");
    }

    // Leaving the dialog without OK is no failure, so the result is 1. The dialog comes after the
    // edit-mode query and before the model is read, which is why 1224 is the only request.
    for (const char* press : {"cancel", "close", "escape"}) {
        BeginScenario(std::string("SoftSplitter: dialog ended with ") + press);
        PutSoftModel(h, {Nm(0, 1, 0, 0)});
        g_plans.push_back({"30", press});
        Check(RunPlugin("SoftSplitter") == 1, "result is not 1");
        Check(g_dialogs.size() == 1, "the dialog was not shown once");
        ExpectCodes({1224});
        ExpectBoxes({});
        Check(h.Count<PointRecord>() == 3, "the model changed");
    }

    BeginScenario("SoftSplitter: no selected edge");
    PutSoftModel(h, {});
    auto points = h.Table<PointRecord>();
    // One selected end makes no edge. The tool finds this out only after the dialog, so a plan is
    // still needed.
    points[1].selected = 0;
    h.Put(points);
    g_plans.push_back({"50", "ok"});
    Check(RunPlugin("SoftSplitter") == 1, "result is not 1");
    ExpectBoxes({{CP("Не выделено ни одного ребра"), "Soft Splitter", "information", "none"}});

    BeginScenario("SoftSplitter: not in points mode");
    PutSoftModel(h, {});
    // The mode is tested before the dialog opens. No plan is queued, so a dialog here would also
    // be reported by the callback in main.
    h.model().edit_mode = 0;
    Check(RunPlugin("SoftSplitter") == 0, "result is not 0");
    Check(g_dialogs.empty(), "the dialog was shown");
    ExpectCodes({1224});
    ExpectBoxes({{CP("Переведите программу в режим точек и выделите необходимые для разбиения ребра!"),
                  "Edge Splitter", "error", "none"}});
}

// The soft splitter's arithmetic exports, called the way another module would call them.
void SoftSplitterExports() {
    BeginScenario("SoftSplitter: arithmetic exports");
    Plugin* p = GetPlugin("SoftSplitter");
    if (p == nullptr) return;
    // Stands in for the module's own matrix type. MulVector takes it by value, so its size and
    // layout, nine floats in a row, must agree with what the module expects.
    struct Matrix {
        float m[9];
    };
    // The casts cannot be checked by the compiler: parameter types and calling convention have to
    // match the exports exactly, or the calls corrupt their arguments or the stack.
    auto normalize = reinterpret_cast<void (*)(float*)>(ModuleSymbol(p->module, "Normalize"));
    auto set_q = reinterpret_cast<void (*)(float*, float, float, float, float)>(ModuleSymbol(p->module, "SetQuanterion"));
    auto to_matrix = reinterpret_cast<float* (*)(float, float, float, float)>(ModuleSymbol(p->module, "QuaToMatrix"));
    auto mul = reinterpret_cast<void (*)(Matrix, float*)>(ModuleSymbol(p->module, "MulVector"));
    auto dlg = reinterpret_cast<INT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM)>(ModuleSymbol(p->module, "DlgProc"));
    if (!Check(normalize && set_q && to_matrix && mul && dlg, "an arithmetic export is missing")) return;
    auto about = [](float a, double b) { return std::fabs(a - b) <= 1e-6; };
    // A vector of length 5, so the result is (0.6, 0, 0.8).
    float v[3] = {3, 0, 4};
    normalize(v);
    Emit("  Normalize(3, 0, 4) = " + Fmt(v[0]) + " " + Fmt(v[1]) + " " + Fmt(v[2]));
    Check(about(v[0], 0.6) && v[1] == 0 && about(v[2], 0.8), "Normalize");
    float q[4] = {};
    // The axis has length 2 on purpose. The scalar part cos(45 degrees) = 0.7071 comes first and
    // the z part is sin(45 degrees) = 0.7071; an axis used without normalising would give 1.4142.
    set_q(q, 1.57079637f, 0, 0, 2);
    Emit("  SetQuanterion(pi/2 about z) = " + Fmt(q[0]) + " " + Fmt(q[1]) + " " + Fmt(q[2]) + " " + Fmt(q[3]));
    Check(about(q[0], 0.70710678) && q[1] == 0 && q[2] == 0 && about(q[3], 0.70710678), "SetQuanterion");
    const float* r = to_matrix(q[0], q[1], q[2], q[3]);
    Matrix m{};
    // Copied out at once, because QuaToMatrix returns its static matrix and the second call below
    // overwrites it.
    std::memcpy(m.m, r, sizeof m.m);
    std::string row;
    for (float e : m.m) row += " " + Fmt(e);
    Emit("  QuaToMatrix =" + row);
    // Stored row by row, a quarter turn about z is (0, -1, 0), (1, 0, 0), (0, 0, 1), so the signs
    // at positions 1 and 3 tell it from its transpose.
    Check(about(m.m[1], -1) && about(m.m[3], 1) && about(m.m[8], 1) && about(m.m[0], 0), "QuaToMatrix");
    Check(to_matrix(1, 0, 0, 0) == r, "QuaToMatrix does not keep one static matrix");
    float x[3] = {1, 2, 3};
    // Changes the vector in place: the quarter turn takes (1, 2, 3) to (-2, 1, 3).
    mul(m, x);
    Emit("  MulVector(R, (1, 2, 3)) = " + Fmt(x[0]) + " " + Fmt(x[1]) + " " + Fmt(x[2]));
    Check(about(x[0], -2) && about(x[1], 1) && about(x[2], 3), "MulVector");
    // Command 3 is neither IDOK (1) nor IDCANCEL (2), and the call comes without a window.
    const INT_PTR handled = dlg(nullptr, WM_COMMAND, 3, 0);
    Emit("  DlgProc(WM_COMMAND 3) = " + std::to_string(static_cast<long long>(handled)));
    Check(handled != 0, "DlgProc does not answer an unknown command as handled");
}

// ---- PointBinder ----

void PointBinderScenario() {
    Host& h = TheHost();
    BeginScenario("PointBinder: nearest middles, ties and kept bindings");
    h.Clear();
    // The middles that matter are (0, 0, 0) for connection 0 and (0, 1, 0) for connection 1,
    // halfway to its parent. Point 0 at 0.4 is nearer the first and point 1 at 0.6 nearer the
    // second; point 2 at 0.5 is a tie, which the lower number wins.
    h.Put(std::vector<PointRecord>{Pt(0, 0.4f, 0, 1), Pt(0, 0.6f, 0, 1), Pt(0, 0.5f, 0, 1), Pt(5, 5, 5),
                                            Pt(1, 1, 1)});
    h.Put(std::vector<ConnectionRecord>{Cn(0, 0, 0, 0), Cn(0, 2, 0, 0), Cn(2, 0, 0, 1)});
    // In each record the connection is the second field and the point the third. Point 0 is
    // selected, so its old binding gives way to the new one. Point 3 is not, so it keeps its first
    // binding, {3, 2, 3}, and loses the second. Point 4 had none and gets none.
    h.Put(std::vector<BindingRecord>{{3, 2, 3}, {4, 1, 3}, {6, 2, 0}});
    Check(RunPlugin("PointBinder") == 1, "result is not 1");
    ExpectCodes({1224, 1225, 1233, 1237, 1238});
    ExpectBoxes({});
    ExpectTable(std::vector<BindingRecord>{{0, 0, 0}, {0, 1, 1}, {0, 0, 2}, {3, 2, 3}});
    const auto connections = h.Table<ConnectionRecord>();
    // Working out the middles must leave the host's own records as they were.
    Check(connections.size() == 3 && connections[2].x == 2 && connections[2].y == 0,
          "the host's connection table changed");

    BeginScenario("PointBinder: no connections");
    // The points of the scenario above stay in place, as there is no Clear here. Without
    // connections the tool ends quietly after reading them: no box, and no bindings read or
    // written.
    h.Put(std::vector<ConnectionRecord>{});
    h.Put(std::vector<BindingRecord>{});
    Check(RunPlugin("PointBinder") == 1, "result is not 1");
    ExpectCodes({1224, 1225, 1233});

    BeginScenario("PointBinder: the host refuses the bindings set");
    h.Put(std::vector<ConnectionRecord>{Cn(0, 0, 0, 0)});
    h.refuse_code = 1238;
    Check(RunPlugin("PointBinder") == 0, "result is not 0");
    ExpectBoxes({{kFailureText, kDefaultCaption, "none", "none"}});

    BeginScenario("PointBinder: not in points mode");
    h.model().edit_mode = 3;
    // Reset by hand, because this scenario goes on with the same host instead of clearing it.
    h.refuse_code = 0;
    Check(RunPlugin("PointBinder") == 0, "result is not 0");
    ExpectCodes({1224});
    ExpectBoxes({{CP("Переведите программу в режим точек и выделите необходимые для разбиения ребра!"),
                  "Edge Splitter", "error", "none"}});
}

// ---- Importers ----

struct Importer {
    const char* plugin;
    const char* extension;
    std::array<std::string, 4> missing_box;  // text, caption, icon, owner
    // What the plugin returns when its file cannot be opened.
    int missing_result;
    std::vector<unsigned> codes;  // the requests of an import, in order
};

void ImporterScenarios(const std::string& samples, const std::string& work) {
    Host& h = TheHost();
    // The sequences differ between the formats: 1246 belongs to Import3DS alone, 1248 to ImportMD2
    // alone, and ImportMD2 does not end with 1224. Only its message box is owned by the host
    // window.
    const Importer importers[] = {
        {"Import3DS", ".3ds", {"error loading 3ds file", "3ds Import", "error", "none"}, 0,
         {1228, 1226, 1244, 1246, 1240, 1224}},
        // Going on with an empty model would replace the user's model with nothing: the
        // importer stops after its message instead.
        {"ImportMD2", ".md2", {"Error loading *.mod file", "Plugin", "error", "host"}, 0,
         {1228, 1226, 1248, 1244, 1240}},
        {"ImportBorvin", ".bvn", {"error loading *.bvn file", "3ds Import", "error", "none"}, 0,
         {1228, 1226, 1244, 1240, 1224}},
    };
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(samples, ec)) files.push_back(entry.path());
    // Directory order is unspecified and may differ between systems; sorting keeps the two
    // transcripts in step.
    std::sort(files.begin(), files.end());
    for (const auto& imp : importers) {
        BeginScenario(std::string(imp.plugin) + ": a file that cannot be opened");
        h.Clear();
        const std::string missing = work + "/no such file" + imp.extension;
        // The transcript gets a fixed name in place of the path, which depends on the work folder
        // of the run.
        const int r = RunPlugin(imp.plugin, missing.c_str(), "(missing file)");
        Check(r == imp.missing_result, "result " + std::to_string(r));
        // The importer must open its file before it sends anything, so a bad path leaves the
        // user's model untouched.
        Check(h.Codes().empty(), "requests sent after the file could not be opened");
        ExpectBoxes({imp.missing_box});

        // One refusal per importer is enough, so it is tried on the first sample with a matching
        // extension.
        bool refused_once = false;
        for (const auto& file : files) {
            std::string ext = file.extension().string();
            // The unsigned char parameter matters: tolower is undefined for negative values, which
            // a plain char above 127 may have.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext != imp.extension) continue;
            const std::string path = samples + "/" + file.filename().string();
            BeginScenario(std::string(imp.plugin) + ": " + file.filename().string());
            h.Clear();
            Check(RunPlugin(imp.plugin, path.c_str(), file.filename().string()) == 1, "result is not 1");
            Check(h.Count<FaceRecord>() > 0 && h.Count<PointRecord>() > 0, "no faces or points delivered");
            Check(h.Codes() == imp.codes, "the requests are not those of an import, in order");
            ExpectBoxes({});
            if (!refused_once) {
                refused_once = true;
                BeginScenario(std::string(imp.plugin) + ": the host refuses the points of " +
                              file.filename().string());
                h.Clear();
                h.refuse_code = 1226;
                Check(RunPlugin(imp.plugin, path.c_str(), file.filename().string()) == 0, "result is not 0");
                ExpectBoxes({{kFailureText, kDefaultCaption, "none", "none"}});
                const auto& codes = h.Codes();
                // The refused request has to be the last one sent. Only 1228 comes before 1226 in
                // all three sequences, so the importer stops after two requests.
                Check(!codes.empty() && codes.back() == 1226, "requests went on after the refusal");
            }
        }
    }
}

}  // namespace
}  // namespace vexo::harness

// Setup order matters: the transcript must be open before anything is emitted, the host window
// must exist before a plugin sends requests, and the watcher must be in place before the first
// box. The exit code is 0 when all checks pass, 1 after a failed check and 2 when the arguments or
// the transcript file are unusable.
int main(int argc, char** argv) {
    using namespace vexo::harness;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <samples folder> <work folder> <transcript file>\n", argv[0]);
        return 2;
    }
    const std::string samples = argv[1];
    const std::string work = argv[2];
    if (!OpenTranscript(argv[3])) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    CreateHostWindow([](UINT m, WPARAM a, LPARAM b) { return TheHost().Handle(m, a, b); });
    if (!Check(HostWindow() != nullptr, "no host window")) return 1;
    // Three callbacks tie the watcher to the globals above: one records each message box, one
    // hands out the plan for a dialog that has just opened, and one records what that dialog
    // showed.
    WatchDialogs(
        [](const BoxSeen& b) {
            if (g_probing) {
                g_default_caption = b.caption;
                return;
            }
            g_boxes.push_back(b);
            // Only this one caption is replaced by the placeholder; others are written in quotes,
            // so the two cannot be confused.
            const std::string caption =
                b.caption == g_default_caption ? kDefaultCaption : "\"" + Quote(b.caption) + "\"";
            Emit("  box owner " + b.owner + " icon " + b.icon + " buttons " + b.buttons + " caption " + caption +
                 " text \"" + Quote(b.text) + "\"");
        },
        []() -> const DialogPlan* {
            // A dialog without a plan counts as a failure, and the null result tells the watcher
            // that there is no answer for it.
            if (g_plans.empty()) {
                Fail("a dialog that no scenario expected");
                return nullptr;
            }
            // Static, because the caller gets a pointer to it: pop_front destroys the queue's own
            // element. The plan stays valid until the next dialog asks for one.
            static DialogPlan current;
            current = g_plans.front();
            g_plans.pop_front();
            return &current;
        },
        [](const DialogSeen& d) {
            g_dialogs.push_back(d);
            Emit("  dialog field \"" + Quote(d.edit_text) + "\"");
        });

    g_probing = true;
    // A null caption makes the system supply its own. This must run after WatchDialogs, whose
    // callback reads the caption, and before the first scenario that compares against it.
    MessageBoxA(nullptr, "default caption probe", nullptr, MB_OK);
    g_probing = false;
    Check(!g_default_caption.empty(), "a box with a null caption shows no caption");

    TextsScenario();
    RasterScenario(work);
    AreaScenario();
    EdgeSplitScenario();
    SoftSplitScenario();
    SoftSplitterExports();
    PointBinderScenario();
    ImporterScenarios(samples, work);
    TheHost().Clear();

    // Failures are collected during the run and listed together at the end, each with the
    // platform's name so that the output of the two builds can be told apart.
    for (const auto& f : Failures()) std::printf("FAIL [%s] %s\n", PlatformName(), f.c_str());
    std::printf("%s harness: %zu failed checks\n", PlatformName(), Failures().size());
    return Failures().empty() ? 0 : 1;
}
