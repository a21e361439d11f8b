/*
 * Drives the UI components and the UI system through a running engine, checking clamped
 * properties, sliders, toggles, events, layout, pointer input and scene data. World owns the type
 * registry and the engine and builds small interfaces on them; EventWorld, TapWorld and GroupWorld
 * extend it with a ready-made target, button or faded panel. Input is queued and takes effect when
 * a frame runs, so the touch helpers queue and then step. Results are read from component state,
 * listeners, the engine's log and its diagnostics. Many tests loop over a table of cases and build
 * a fresh world for each one, so no state leaks from case to case. Several repeat a direct setter
 * call through reflection, the route scripts use.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input/input.hpp"
#include "platform/reflection/traits.hpp"
#include "platform/scene/scene_loader.hpp"
#include "platform/ui/ui_components.hpp"
#include "platform/ui/ui_system.hpp"
#include "support/test_app.hpp"

namespace dolvik {
namespace {

// Writes each call to the platform log as "<object> <Type>.<Op>[ <value>]".
class Receiver : public Component {
 public:
  int pings = 0;
  // Starts at a value no test sends, so a level still at -1 proves that nothing called SetLevel or
  // wrote the field.
  float level = -1;
  std::string label;
  // Builds the exact line that tests compare against the log, so a change of wording here breaks
  // their expected lists.
  void note(const std::string& what) { engine().log().write(object().name() + " TestReceiver." + what); }
  void ping() {
    ++pings;
    note("Ping");
  }
  // Stores the value before logging it. Writing the reflected field "level" skips this method and
  // leaves no log line, which is how a test tells the two routes apart.
  void setLevel(float v) {
    level = v;
    note("SetLevel " + formatNumber(v));
  }
  void setLabel(std::string s) {
    label = std::move(s);
    note("SetLabel " + label);
  }
  // Gives a persistent call something that throws, to show that invoking an event contains the
  // exception and reports its text as a diagnostic.
  void fail() { throw std::runtime_error("receiver broke"); }
  // The strings are the names that persistent calls and the scene JSON use. "level" is registered
  // as a field and "SetLevel" as an operation, so an event can reach the same number either way.
  static void reflect(TypeBuilder<Receiver>& t) {
    t.field("level", &Receiver::level)
        .op("Ping", &Receiver::ping)
        .op("SetLevel", &Receiver::setLevel)
        .op("SetLabel", &Receiver::setLabel)
        .op("Fail", &Receiver::fail);
  }
};

// Another type answering Ping.
class Echo : public Component {
 public:
  // Shares the operation name Ping with Receiver, so an untyped call has components of two types
  // to reach, and logs a different type name so the lines can be told apart.
  void ping() { engine().log().write(object().name() + " TestEcho.Ping"); }
  static void reflect(TypeBuilder<Echo>& t) { t.op("Ping", &Echo::ping); }
};

// Registers the platform's types and then the two test components, so the engine and the scene
// loader can find "TestReceiver" and "TestEcho" by name.
struct Types {
  TypeRegistry reg;
  Types() {
    registerPlatformTypes(reg);
    registerComponent<Receiver>(reg, "TestReceiver");
    registerComponent<Echo>(reg, "TestEcho");
  }
};

// An engine with helpers to build interfaces and to drive touch 0.
struct World {
  // Must stay declared before e: the engine's constructor is given types.reg, and members are
  // built in declaration order and destroyed in reverse, so the registry exists before the engine
  // and outlives it.
  Types types;
  Engine e;
  explicit World(EngineConfig cfg = {}) : e(types.reg, std::move(cfg)) {}

  void step(int n = 1) { test::frames(e, n); }

  // Creates a root object with a Canvas. Among canvases of equal sortingOrder the later one in the
  // hierarchy is on top, so the order in which a test calls this matters.
  SceneObject* canvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    SceneObject* o = e.createObject(name);
    o->addComponent<Canvas>()->sortingOrder = sortingOrder;
    return o;
  }
  // An element whose rectangle is r relative to its parent's bottom-left corner.
  SceneObject* box(SceneObject* parent, const std::string& name, Rect r) {
    SceneObject* o = e.createObject(name, parent);
    auto* rt = o->addComponent<UIRect>();
    // With both anchors and the pivot at (0, 0), sizeDelta is the size itself and the local
    // position is the offset of the bottom-left corner, so r maps straight onto the fields.
    rt->anchorMin = rt->anchorMax = Vec2(0);
    rt->pivot = Vec2(0);
    rt->sizeDelta = {r.width, r.height};
    o->setLocalPosition({r.x, r.y, 0});
    return o;
  }
  // Adds the graphic that a raycast needs: without an enabled one on it, a button is not hit.
  SceneObject* image(SceneObject* parent, const std::string& name, Rect r) {
    SceneObject* o = box(parent, name, r);
    o->addComponent<Image>();
    return o;
  }
  template <class T>
  T* control(SceneObject* parent, const std::string& name, Rect r) {
    // The image goes on before the control, so the control has a graphic to tint and to be hit
    // through from its first frame.
    return image(parent, name, r)->addComponent<T>();
  }

  // Queues one event for finger 0 and runs one frame, so its effects can be checked as soon as
  // this returns.
  void touch(TouchPhase phase, Vec2 p) {
    e.input().queueTouch(0, phase, p);
    step();
  }
  // Spreads press and release over two frames. A test that needs both within one frame queues them
  // itself.
  void tap(Vec2 p) {
    touch(TouchPhase::Began, p);
    touch(TouchPhase::Ended, p);
  }
  // Matches part of a diagnostic, so tests depend on the key words and not on the full message.
  [[nodiscard]] bool diagnosed(const std::string& part) { return e.diagnostics().anyContains(part); }
};

// Writes a field by name, as a script would. The ASSERT leaves only this helper when the field is
// missing or has no setter; the calling test is marked failed but runs on.
void setField(Component& c, const std::string& name, const Value& v) {
  auto hit = c.type().findField(name, &c);
  ASSERT_TRUE(hit.field && hit.field->set) << name;
  // Goes through hit.self, the pointer delivered with the field by the lookup, and not through &c.
  hit.field->set(hit.self, v);
}

// Throws where setField asserts, because gtest's fatal assertions need a function returning void.
// The exception ends the calling test.
Value getField(Component& c, const std::string& name) {
  auto hit = c.type().findField(name, &c);
  if (!hit.field) throw std::logic_error("no field " + name);
  return hit.field->get(hit.self);
}

// Checks for a value first, since reading an empty optional is undefined; the ASSERT then leaves
// the helper before the comparisons. The tolerance is a thousandth of a pixel.
void expectRect(const std::optional<Rect>& got, Rect want) {
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->x, want.x, 1e-3f);
  EXPECT_NEAR(got->y, want.y, 1e-3f);
  EXPECT_NEAR(got->width, want.width, 1e-3f);
  EXPECT_NEAR(got->height, want.height, 1e-3f);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------- clamped properties

TEST(UIClamping, FillAmountAndAlphaStayInRange) {
  struct Case {
    float set;
    float expected;
  };
  // Infinities clamp to the nearer end of 0 to 1. NaN is ignored, so its expected 0.6 is simply
  // the value set just before.
  const Case cases[] = {{0.3f, 0.3f}, {-0.2f, 0.0f}, {1.5f, 1.0f}, {kInf, 1.0f}, {-kInf, 0.0f}, {kNaN, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    World w;
    SceneObject* o = w.e.createObject("O");
    auto* img = o->addComponent<Image>();
    auto* group = o->addComponent<CanvasGroup>();
    // Seeds a value inside the range that differs from every other expected result, so a setter
    // that did nothing would show up as 0.6.
    img->setFillAmount(0.6f);
    group->setAlpha(0.6f);

    img->setFillAmount(c.set);
    group->setAlpha(c.set);
    EXPECT_FLOAT_EQ(img->fillAmount(), c.expected);
    EXPECT_FLOAT_EQ(group->alpha(), c.expected);

    // Scripts go through reflection and get the same guarantee.
    img->setFillAmount(0.6f);
    // Seeded again so the reflected writes below are judged by themselves and not by what the
    // direct setters left behind.
    group->setAlpha(0.6f);
    setField(*img, "fillAmount", static_cast<double>(c.set));
    setField(*group, "alpha", static_cast<double>(c.set));
    EXPECT_FLOAT_EQ(static_cast<float>(getField(*img, "fillAmount").asNumber()), c.expected);
    EXPECT_FLOAT_EQ(static_cast<float>(getField(*group, "alpha").asNumber()), c.expected);
  }
}

// ---------------------------------------------------------------- slider

TEST(UISlider, ClampsAndRounds) {
  struct Case {
    float min, max;
    bool whole;
    float set;
    float expected;
  };
  // Whole numbers are rounded first and then kept in range: in [2, 8], 1.2 rounds to 1 and is
  // raised to 2; in [0.5, 2.5], 2.4 becomes 2. Between 0.2 and 0.8 there is no whole number, so
  // 0.7 is kept as it is.
  const Case cases[] = {
      {0, 1, false, 0.5f, 0.5f}, {0, 1, false, 2, 1},         {0, 1, false, -3, 0},           {-5, 5, false, -7, -5},
      {0, 10, true, 3.4f, 3},    {0, 10, true, 3.6f, 4},      {0, 10, true, 12, 10},          {0, 10, true, 9.6f, 10},
      {2, 8, true, 1.2f, 2},     {0.5f, 2.5f, true, 2.4f, 2}, {0.2f, 0.8f, true, 0.7f, 0.7f},  // no whole number fits
      {0, 1, false, kInf, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.min << ", " << c.max << "] whole " << c.whole << " set " << c.set);
    World w;
    auto* s = w.e.createObject("S")->addComponent<Slider>();
    // Bounds and rounding come before the value because setValue clamps to the range in force:
    // with the default 0 to 1, setting 12 first would leave 1 and not the 10 expected for [0, 10].
    s->setMaxValue(c.max);
    s->setMinValue(c.min);
    s->setWholeNumbers(c.whole);
    s->setValue(c.set);
    EXPECT_FLOAT_EQ(s->value(), c.expected);
    // Moves the value away without a report, so that in most cases the reflected write has to
    // change it to reach the expected result.
    s->setValueWithoutNotify(c.min);
    setField(*s, "value", static_cast<double>(c.set));
    EXPECT_FLOAT_EQ(s->value(), c.expected);
  }
}

// Reports depend on the stored value after clamping, not on the argument. So 3 is reported as 1,
// and the following 7, which also clamps to 1, is not reported at all.
TEST(UISlider, ReportsOnlyChanges) {
  World w;
  auto* s = w.e.createObject("S")->addComponent<Slider>();
  std::vector<float> seen;
  s->onValueChanged.addListener([&](float v) { seen.push_back(v); });

  s->setValue(0.5f);
  s->setValue(0.5f);  // same value
  s->setValue(3);     // clamped to 1
  s->setValue(7);     // clamped to 1 again: no change
  s->setValue(kNaN);  // ignored
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(s->value(), 1.0f);

  s->setValueWithoutNotify(0.25f);
  EXPECT_FLOAT_EQ(s->value(), 0.25f);
  EXPECT_EQ(seen.size(), 2u);

  // On the default range 0 to 1 the normalized value equals the value, so this moves 0.25 to 0.75
  // and reports it, unlike the silent setter above.
  s->setNormalizedValue(0.75f);
  EXPECT_EQ(seen.back(), 0.75f);
}

// A change of bounds or of rounding applies the limits to the current value again and reports only
// if it moved. Of the five changes below, three move it: to 0.5, to 0.7 and to 1.
TEST(UISlider, ChangingBoundsClampsAgain) {
  World w;
  auto* s = w.e.createObject("S")->addComponent<Slider>();
  // Set before the listener is added, so this first change is not in the recorded list.
  s->setValue(0.8f);
  std::vector<float> seen;
  s->onValueChanged.addListener([&](float v) { seen.push_back(v); });

  s->setMaxValue(0.5f);  // 0.8 -> 0.5
  s->setMinValue(0.1f);  // 0.5 stays
  s->setMinValue(0.7f);  // crossed bounds: the range lies between them, 0.5 stays
  EXPECT_FLOAT_EQ(s->value(), 0.5f);
  setField(*s, "maxValue", 10.0);  // [0.7, 10]: 0.5 -> 0.7
  s->setWholeNumbers(true);        // 0.7 -> 1
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 0.7f, 1.0f}));
  EXPECT_FLOAT_EQ(s->value(), 1.0f);
  // The normalized value uses the real bounds even with whole numbers on: 0.3 / 9.3, about 0.032,
  // although the lowest whole value in the range is 1.
  EXPECT_NEAR(s->normalizedValue(), (1.0f - 0.7f) / (10.0f - 0.7f), 1e-6f);
}

// ---------------------------------------------------------------- toggle

TEST(UIToggle, ReportsOnlyChanges) {
  World w;
  auto* t = w.e.createObject("T")->addComponent<Toggle>();
  std::vector<bool> seen;
  t->onValueChanged.addListener([&](bool v) { seen.push_back(v); });
  t->setIsOn(true);
  t->setIsOn(true);
  // Turns the toggle off unreported, which is why the next reflected write of true counts as a
  // change and appears as the second true in the list.
  t->setIsOnWithoutNotify(false);
  EXPECT_FALSE(t->isOn());
  setField(*t, "isOn", true);
  setField(*t, "isOn", false);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
}

// Turning one toggle on switches off the one that was on, and that one reports first. Turning off
// the last one is refused without a report unless allowSwitchOff is set.
TEST(UIToggle, GroupKeepsOneOn) {
  World w;
  auto* group = w.e.createObject("Group")->addComponent<ToggleGroup>();
  std::vector<std::string> seen;
  std::vector<Toggle*> toggles;
  for (const char* name : {"A", "B", "C"}) {
    auto* t = w.e.createObject(name)->addComponent<Toggle>();
    t->group = group;
    // seen is captured by reference, but name by value: the loop variable changes with each pass,
    // while the literal it points to lives for the whole program.
    t->onValueChanged.addListener([&seen, name](bool on) { seen.push_back(std::string(name) + (on ? "+" : "-")); });
    toggles.push_back(t);
  }
  toggles[0]->setIsOn(true);
  toggles[1]->setIsOn(true);   // turns A off first
  toggles[1]->setIsOn(false);  // the last one on stays on
  EXPECT_EQ(seen, (std::vector<std::string>{"A+", "A-", "B+"}));
  EXPECT_TRUE(toggles[1]->isOn());
  EXPECT_FALSE(toggles[0]->isOn());

  group->allowSwitchOff = true;
  toggles[1]->setIsOn(false);
  EXPECT_FALSE(group->anyTogglesOn());

  // Outside the group (or with it disabled) toggles are independent.
  toggles[2]->group = nullptr;
  // A is still in the group and C no longer is, so switching C on must leave A on.
  toggles[0]->setIsOn(true);
  toggles[2]->setIsOn(true);
  EXPECT_TRUE(toggles[0]->isOn());
}

// ---------------------------------------------------------------- events

struct EventWorld : World {
  // These initializers run in declaration order after World is built, so e is ready. The order of
  // adding is also the order in which an untyped call reaches the components: both Receivers, then
  // the Echo.
  SceneObject* target = e.createObject("Target");
  Receiver* first = target->addComponent<Receiver>();
  Receiver* second = target->addComponent<Receiver>();
  Echo* echo = target->addComponent<Echo>();

  // An empty type makes the call untyped: it goes to each component on the target that has the
  // operation. A named type limits it to the first component of that type.
  PersistentCall call(std::string op, std::string type = "") {
    PersistentCall c;
    c.target = target;
    c.op = std::move(op);
    c.type = std::move(type);
    return c;
  }
  // hasArg marks arg as the value to pass; without it the event's own value is used.
  PersistentCall call(std::string op, std::string type, Value arg) {
    PersistentCall c = call(std::move(op), std::move(type));
    c.hasArg = true;
    c.arg = std::move(arg);
    return c;
  }
  std::vector<std::string> log() { return e.log().lines(); }
};

// Persistent calls run before listeners, whatever the order of adding: "listener 1" is added first
// yet logs after all the pings. The first Receiver is pinged by both calls and the second only by
// the untyped one, hence 2 and 1.
TEST(UIEvents, PersistentCallsRunInOrderThenListeners) {
  EventWorld w;
  EventList ev;
  ev.addListener([&] { w.e.log().write("listener 1"); });
  ev.addPersistentCall(w.call("Ping", "TestReceiver"));  // the first TestReceiver only
  ev.addPersistentCall(w.call("Ping"));                  // every component with Ping
  ev.addListener([&] { w.e.log().write("listener 2"); });
  ev.invoke(w.e);
  EXPECT_EQ(w.log(),
            (std::vector<std::string>{"Target TestReceiver.Ping", "Target TestReceiver.Ping",
                                      "Target TestReceiver.Ping", "Target TestEcho.Ping", "listener 1", "listener 2"}));
  EXPECT_EQ(w.first->pings, 2);
  EXPECT_EQ(w.second->pings, 1);
  EXPECT_TRUE(w.e.diagnostics().lines().empty());
}

// A value stored in the call wins over the event's 0.25, and an operation without parameters
// receives none. When op names a field, the value is written straight to it, so the level changes
// but the log stays empty.
TEST(UIEvents, ArgumentsFromDataOrFromTheEvent) {
  struct Case {
    const char* name;
    // Function pointers, because the table is built before any world exists; each captureless
    // lambda gets its world when the loop reaches it.
    PersistentCall (*make)(EventWorld&);
    std::vector<std::string> log;
    float level;
  };
  const Case cases[] = {
      {"the event's value",
       [](EventWorld& w) { return w.call("SetLevel", "TestReceiver"); },
       {"Target TestReceiver.SetLevel 0.25"},
       0.25f},
      {"a value from data",
       [](EventWorld& w) { return w.call("SetLevel", "TestReceiver", 3); },
       {"Target TestReceiver.SetLevel 3"},
       3.0f},
      {"no parameter: no value",
       [](EventWorld& w) { return w.call("Ping", "TestReceiver"); },
       {"Target TestReceiver.Ping"},
       -1.0f},
      {"a field takes the value", [](EventWorld& w) { return w.call("level", "TestReceiver"); }, {}, 0.25f},
      {"untyped, value to each",
       [](EventWorld& w) { return w.call("SetLevel"); },
       {"Target TestReceiver.SetLevel 0.25", "Target TestReceiver.SetLevel 0.25"},
       0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventWorld w;
    UIEvent<float> ev;
    ev.addPersistentCall(c.make(w));
    ev.invoke(w.e, 0.25f);
    EXPECT_EQ(w.log(), c.log);
    EXPECT_FLOAT_EQ(w.first->level, c.level);
    // The streamed message is evaluated only when the check fails, and then the list is not empty,
    // so front() has an element to return.
    EXPECT_TRUE(w.e.diagnostics().lines().empty()) << w.e.diagnostics().lines().front();
  }
}

// One failing persistent call must not stop the others. Each case puts a bad call first, then a
// good Ping to TestEcho and a listener; both must still run, nothing may be thrown out of invoke,
// and the reason must appear in the diagnostics.
TEST(UIEvents, BadCallsAreDiagnosedAndTheRestStillRuns) {
  struct Case {
    const char* name;
    PersistentCall (*make)(EventWorld&);
    const char* diagnostic;
  };
  const Case cases[] = {
      {"unknown operation", [](EventWorld& w) { return w.call("Explode", "TestReceiver"); }, "no operation"},
      {"untyped, nobody answers", [](EventWorld& w) { return w.call("Explode"); }, "no component"},
      {"type not on the target", [](EventWorld& w) { return w.call("Press", "Button"); }, "has no Button"},
      {"unknown type", [](EventWorld& w) { return w.call("Ping", "Nonsense"); }, "unknown type"},
      {"argument of the wrong kind", [](EventWorld& w) { return w.call("SetLevel", "TestReceiver", "high"); },
       "argument 1"},
      {"the operation throws", [](EventWorld& w) { return w.call("Fail", "TestReceiver"); }, "receiver broke"},
      {"target destroyed",
       [](EventWorld& w) {
         // The call is built on a live object which is then destroyed at once, so it is already
         // gone when the event is invoked and the call has to notice that itself.
         PersistentCall c = w.call("Ping", "TestReceiver");
         SceneObject* gone = w.e.createObject("Gone");
         c.target = gone;
         w.e.destroyImmediate(gone);
         return c;
       },
       "target object is gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventWorld w;
    EventList ev;
    ev.addPersistentCall(c.make(w));
    ev.addPersistentCall(w.call("Ping", "TestEcho"));
    int listened = 0;
    ev.addListener([&] { ++listened; });
    EXPECT_NO_THROW(ev.invoke(w.e));
    // Here a failure can mean that no diagnostic was written at all, so the message checks for an
    // empty list before indexing it.
    EXPECT_TRUE(w.diagnosed(c.diagnostic)) << (w.e.diagnostics().lines().empty() ? "" : w.e.diagnostics().lines()[0]);
    EXPECT_TRUE(w.e.log().contains("Target TestEcho.Ping"));
    EXPECT_EQ(listened, 1);
  }
}

// Invoking works on the listeners present at its start: one added from inside a listener waits for
// the next invoke. A listener that throws is diagnosed and those after it still run.
TEST(UIEvents, ListenersCanBeRemovedAndChangeTakesEffectNextTime) {
  World w;
  UIEvent<std::string> ev;
  std::vector<std::string> seen;
  EventBase::ListenerId late = 0;
  const auto first = ev.addListener([&](const std::string& s) {
    seen.push_back("1:" + s);
    // Adds the extra listener once, treating 0 as "not added yet"; without the check, each further
    // call of this listener would add another.
    if (!late) late = ev.addListener([&](const std::string& t) { seen.push_back("late:" + t); });
  });
  ev.addListener([](const std::string&) { throw std::runtime_error("listener broke"); });
  ev.addListener([&](const std::string& s) { seen.push_back("3:" + s); });

  ev.invoke(w.e, "a");
  EXPECT_EQ(seen, (std::vector<std::string>{"1:a", "3:a"}));
  EXPECT_TRUE(w.diagnosed("listener broke"));

  EXPECT_TRUE(ev.removeListener(first));
  // The id no longer matches a listener, so a second removal returns false and changes nothing.
  EXPECT_FALSE(ev.removeListener(first));
  ev.invoke(w.e, "b");
  // The late listener was added last, so it runs after the third one.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:a", "3:a", "3:b", "late:b"}));
}

// ---------------------------------------------------------------- layout

TEST(UILayout, AnchorsPivotsAndSizes) {
  struct Case {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, sizeDelta, position;
    Rect expected;
  };
  // All on a 1080 x 1920 screen. The size is the anchor span plus sizeDelta: with full stretch,
  // 1080 - 40 = 1040 wide. The pivot is the point placed at the anchor plus the position: for the
  // top right case 1080 - 10 = 1070, less the full width of 100, gives x = 970. For "pivot top
  // left", y is 960 - 100 = 860.
  const Case cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 100}, {0, 0}, {440, 910, 200, 100}},
      {"bottom left", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {10, 20, 100, 50}},
      {"top right, pivot in the corner", {1, 1}, {1, 1}, {1, 1}, {100, 100}, {-10, -10}, {970, 1810, 100, 100}},
      {"pivot top left on the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {100, 100}, {0, 0}, {540, 860, 100, 100}},
      {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, {20, 20, 1040, 1880}},
      {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 200}, {0, 0}, {0, 1720, 1080, 200}},
      {"stretched and moved", {0, 0}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {30, -60}, {30, -60, 1080, 960}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    SceneObject* o = w.e.createObject("E", w.canvas());
    auto* r = o->addComponent<UIRect>();
    r->anchorMin = c.anchorMin;
    r->anchorMax = c.anchorMax;
    r->pivot = c.pivot;
    r->sizeDelta = c.sizeDelta;
    r->setAnchoredPosition(c.position);
    expectRect(r->screenRect(), c.expected);
  }
}

// Each object is laid out in its parent's unscaled space, and the scales of its ancestors apply
// afterwards, to both its size and its offset.
TEST(UILayout, NestingScaleAndPlainObjects) {
  World w;
  SceneObject* panel = w.box(w.canvas(), "Panel", {100, 100, 400, 400});
  panel->setLocalScale({0.5f, 0.5f, 1});
  // The scale works about the pivot, which box puts at the bottom-left corner, so the corner stays
  // at (100, 100) and only the size halves.
  expectRect(screenRectOf(*panel), {100, 100, 200, 200});

  // A plain object fills its parent; the element inside is laid out in it and scaled with it.
  SceneObject* group = w.e.createObject("Group", panel);
  SceneObject* child = w.e.createObject("Child", group);
  auto* r = child->addComponent<UIRect>();
  // Anchors and pivot keep their defaults, the centre. In the panel's own 400 x 400 the child's
  // centre is (250, 200) and its corner (200, 150); halved and added to (100, 100), that gives
  // (200, 175).
  r->sizeDelta = {100, 100};
  r->setAnchoredPosition({50, 0});
  expectRect(screenRectOf(*group), {100, 100, 200, 200});
  expectRect(r->screenRect(), {200, 175, 50, 50});

  // Moving the object locally, as a tween does, moves the element.
  child->setLocalPosition({-50, 100, 3});
  // The centre is now (150, 300) in the panel and the corner (100, 250), which halves to (50, 125)
  // and lands at (150, 225).
  expectRect(r->screenRect(), {150, 225, 50, 50});
  EXPECT_EQ(getField(*r, "anchoredPosition").asVec2(), Vec2(-50, 100));
  setField(*r, "anchoredPosition", Vec2(0, 0));
  // The anchored position covers x and y only: writing it must keep the z of 3 that was set
  // through the local position.
  EXPECT_EQ(child->localPosition(), Vec3(0, 0, 3));
}

// The canvas above an element decides the area it is laid out in: the screen, a camera's part of
// it, or none. Without a canvas above, or with one in world space, there is no screen rectangle
// and the result is empty.
TEST(UILayout, CanvasModes) {
  World w;
  SceneObject* outside = w.e.createObject("Outside");
  EXPECT_FALSE(screenRectOf(*outside));

  SceneObject* canvas = w.canvas();
  SceneObject* full = w.e.createObject("Full", canvas);
  // An object without a UIRect fills its parent, so it shows the area of the canvas directly.
  expectRect(screenRectOf(*full), {0, 0, 1080, 1920});

  w.e.input().screen().setOrientation(ScreenOrientation::LandscapeLeft);
  expectRect(screenRectOf(*full), {0, 0, 1920, 1080});
  w.e.input().screen().setOrientation(ScreenOrientation::Portrait);

  auto* cam = w.e.createObject("Cam")->addComponent<Camera>();
  // The camera's rect is in fractions of the screen: the right half of 1080 starts at 540 and is
  // 540 wide.
  cam->rect = {0.5f, 0, 0.5f, 1};
  auto* c = canvas->getComponent<Canvas>();
  c->renderMode = CanvasRenderMode::Camera;
  c->worldCamera = cam;
  expectRect(screenRectOf(*full), {540, 0, 540, 1920});

  c->renderMode = CanvasRenderMode::World;
  EXPECT_FALSE(screenRectOf(*full));
}

// One scale factor must reach layout, font size and hit testing alike; if one of them missed it,
// text would not fit its button or taps would land beside what is drawn.
TEST(UILayout, AReferenceScreenScalesTheLayoutItsTextAndWhereItIsTapped) {
  World w;
  w.e.input().screen().setPanel(540, 960, 160);
  SceneObject* canvasObj = w.canvas();
  auto* canvas = canvasObj->getComponent<Canvas>();
  auto* button = w.control<Button>(canvasObj, "Button", {100, 100, 200, 100});
  auto* label = w.e.createObject("Label", &button->object())->addComponent<Text>();
  label->text = "OK";
  label->fontSize = 40;
  int clicks = 0;
  button->onClick.addListener([&] { ++clicks; });
  expectRect(screenRectOf(button->object()), {100, 100, 200, 100});  // no reference: pixels

  // Laid out for a 1080 x 1920 phone: half the size on a 540 x 960 screen, whatever the match.
  canvas->referenceResolution = {1080, 1920};
  // Both ratios, 540 / 1080 and 960 / 1920, are 0.5, so the blend cannot matter.
  for (float match : {0.0f, 0.5f, 1.0f}) {
    canvas->matchWidthOrHeight = match;
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
  }
  expectRect(screenRectOf(button->object()), {50, 50, 100, 50});
  std::vector<CanvasItems> drawn;
  w.e.ui().collectInterface(drawn);
  ASSERT_EQ(drawn.size(), 1u);
  // One item for the button's image and one for its label. The parent comes first, so the label is
  // item 1, and its font size 40 is drawn as 20.
  ASSERT_EQ(drawn[0].items.size(), 2u);
  EXPECT_EQ(drawn[0].items[1].text.fontSize, 20);
  // Inside the scaled button, (50, 50) to (150, 100), but outside the unscaled one, so a hit
  // proves that pointer input uses the scaled layout.
  w.tap({60, 60});
  EXPECT_EQ(clicks, 1);
  w.tap({160, 160});  // where it would be unscaled: outside it now
  EXPECT_EQ(clicks, 1);

  // Landscape: the blend of the two ratios (0.889 across, 0.281 up).
  w.e.input().screen().setOrientation(ScreenOrientation::LandscapeLeft);
  canvas->matchWidthOrHeight = 0;
  EXPECT_NEAR(canvas->scaleFactor(), 960.0f / 1080, 1e-5f);
  canvas->matchWidthOrHeight = 1;
  EXPECT_NEAR(canvas->scaleFactor(), 540.0f / 1920, 1e-5f);
  canvas->matchWidthOrHeight = 0.5f;
  // The blend is geometric: the two ratios multiply to 0.25, whose square root is 0.5. A plain
  // average would give about 0.585.
  EXPECT_NEAR(canvas->scaleFactor(), 0.5f, 1e-5f);
}

// ---------------------------------------------------------------- pointer

// A canvas with a button at (100, 100)-(300, 200), tapped at its middle.
struct TapWorld : World {
  SceneObject* canvasObj = canvas();
  Button* button = control<Button>(canvasObj, "Button", {100, 100, 200, 100});
  int clicks = 0;
  // The listener keeps a pointer to this world, so a TapWorld must not be copied or moved once
  // built.
  TapWorld() {
    button->onClick.addListener([this] { ++clicks; });
  }
};

// The setup is a plain function on a TapWorld, so the same change can be applied before any tap by
// one test and after a first tap by another.
struct TapCase {
  const char* name;
  void (*setup)(TapWorld&);
  int clicks;
};

// What a tap at the button's middle gives after each change.
const std::vector<TapCase>& tapCases() {
  // Built on the first call and kept for the whole run, which makes the returned reference valid
  // for both tests that loop over it.
  static const std::vector<TapCase> cases = {
      {"plain", [](TapWorld&) {}, 1},
      {"not interactable", [](TapWorld& w) { w.button->interactable = false; }, 0},
      {"button disabled", [](TapWorld& w) { w.button->setEnabled(false); }, 0},
      {"group above not interactable",
       [](TapWorld& w) { w.canvasObj->addComponent<CanvasGroup>()->setInteractable(false); }, 0},
      {"group disabled has no effect",
       [](TapWorld& w) {
         auto* g = w.canvasObj->addComponent<CanvasGroup>();
         g->setInteractable(false);
         // A disabled group counts as absent, so its interactable = false must no longer reach the
         // button.
         g->setEnabled(false);
       },
       1},
      {"panel on top blocks",
       [](TapWorld& w) {
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920});
       },
       0},
      {"panel on top in a group that lets through",
       [](TapWorld& w) {
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920})->addComponent<CanvasGroup>()->setBlocksRaycasts(false);
       },
       1},
      {"panel on top not a raycast target",
       [](TapWorld& w) {
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920})->getComponent<Image>()->raycastTarget = false;
       },
       1},
      {"panel on top but inactive",
       [](TapWorld& w) {
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920})->setActive(false);
       },
       1},
      {"panel underneath",
       [](TapWorld& w) {
         // First among its siblings means drawn first and therefore beneath the button, so the
         // button gets the tap.
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920})->setAsFirstSibling();
       },
       1},
      {"label on the button",
       [](TapWorld& w) {
         w.box(&w.button->object(), "Label", {0, 0, 200, 100})->addComponent<Text>();
       },
       1},
      {"no graphic to hit", [](TapWorld& w) { w.button->getComponent<Image>()->setEnabled(false); }, 0},
      {"canvas disabled", [](TapWorld& w) { w.canvasObj->getComponent<Canvas>()->setEnabled(false); }, 0},
      {"world-space canvas",
       [](TapWorld& w) { w.canvasObj->getComponent<Canvas>()->renderMode = CanvasRenderMode::World; }, 0},
      {"canvas sorted above, earlier in the hierarchy",
       [](TapWorld& w) {
         // Lowered below the new canvas, which is then moved ahead in the hierarchy: sortingOrder
         // has to win over hierarchy order.
         w.canvasObj->getComponent<Canvas>()->sortingOrder = -1;
         // image returns the cover itself; root() climbs to its canvas, the object whose place
         // among the roots matters.
         w.image(w.canvas("Top", 0), "Cover", {0, 0, 1080, 1920})->root()->setAsFirstSibling();
       },
       0},
      {"canvas sorted below, later in the hierarchy",
       [](TapWorld& w) {
         w.image(w.canvas("Bottom", -1), "Cover", {0, 0, 1080, 1920});
       },
       1},
      {"same order, later canvas on top",
       [](TapWorld& w) {
         w.image(w.canvas("Later", 0), "Cover", {0, 0, 1080, 1920});
       },
       0},
      {"panel on top switched off and on again",
       [](TapWorld& w) {
         SceneObject* panel = w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920});
         panel->setActive(false);
         panel->setActive(true);
       },
       0},
      {"panel on top destroyed",
       [](TapWorld& w) {
         w.image(w.canvasObj, "Panel", {0, 0, 1080, 1920})->destroy();
       },
       1},
      {"button moved away",
       [](TapWorld& w) {
         w.button->object().setLocalPosition({600, 600, 0});
       },
       0},
      {"button's rectangle shrunk",
       [](TapWorld& w) {
         // The button now spans (100, 100) to (110, 110), so the tap at (200, 150) misses it.
         w.button->object().getComponent<UIRect>()->sizeDelta = {10, 10};
       },
       0},
      {"button under a new parent in a group that is not interactable",
       [](TapWorld& w) {
         SceneObject* locked = w.box(w.canvasObj, "Locked", {0, 0, 1080, 1920});
         locked->addComponent<CanvasGroup>()->setInteractable(false);
         // With false the local position is kept, and as Locked fills the screen from the same
         // corner the button does not move. The lost click therefore comes from the group alone.
         w.button->object().setParent(locked, false);
       },
       0},
      {"button's image replaced",
       [](TapWorld& w) {
         w.button->getComponent<Image>()->destroy();
         // Gives the destruction a frame to take effect, so the old image is gone before the new
         // one is added to the same object.
         w.step();
         w.button->object().addComponent<Image>();
       },
       1},
      // The highest canvas lays its elements out, enabled or not: here on the right half.
      {"canvas put under a disabled canvas on the right half",
       [](TapWorld& w) {
         // The outer canvas is disabled yet still sets the area, which begins at x = 540. The
         // button moves to 640 through 840, and the tap at x = 200 misses it.
         auto* cam = w.e.createObject("Cam")->addComponent<Camera>();
         cam->rect = {0.5f, 0, 0.5f, 1};
         SceneObject* outer = w.e.createObject("Outer");
         auto* c = outer->addComponent<Canvas>();
         c->renderMode = CanvasRenderMode::Camera;
         c->worldCamera = cam;
         c->setEnabled(false);
         w.canvasObj->setParent(outer, false);
       },
       0},
  };
  return cases;
}

TEST(UIPointer, TapClicksTheTopmostButton) {
  // The middle of the button: 100 + 200 / 2 and 100 + 100 / 2.
  const Vec2 at{200, 150};
  for (const TapCase& c : tapCases()) {
    SCOPED_TRACE(c.name);
    TapWorld w;
    c.setup(w);
    // One frame between the change and the tap lets deferred work, such as destroy(), finish
    // first.
    w.step();
    w.tap(at);
    EXPECT_EQ(w.clicks, c.clicks);
  }
}

// The same changes made after the pointer has already been over the interface: nothing it
// keeps between frames may hide them.
TEST(UIPointer, ChangesAfterATapReachTheNextTap) {
  const Vec2 at{200, 150};
  for (const TapCase& c : tapCases()) {
    SCOPED_TRACE(c.name);
    TapWorld w;
    w.e.input().queueMouseMove({700, 700});
    w.tap(at);
    // Proves that the button worked before the change, so a later 0 is the change's doing. ASSERT
    // ends the whole test here, as the remaining counts would mean nothing.
    ASSERT_EQ(w.clicks, 1);
    w.clicks = 0;
    c.setup(w);
    w.step();
    w.tap(at);
    EXPECT_EQ(w.clicks, c.clicks);
  }
}

// Sorting orders are plain fields: a change needs no other change to reach the next tap.
TEST(UIPointer, CanvasesStackByTheirSortingOrderAsItIsNow) {
  TapWorld w;
  SceneObject* cover = w.canvas("Cover", 0);
  w.image(cover, "Sheet", {0, 0, 1080, 1920});
  const Vec2 at{200, 150};
  w.tap(at);
  EXPECT_EQ(w.clicks, 0);  // same order: the later canvas is on top
  // Written straight to the field with no setter to announce it, so the order has to be read
  // afresh when the pointer is handled.
  cover->getComponent<Canvas>()->sortingOrder = -1;
  w.tap(at);
  EXPECT_EQ(w.clicks, 1);
  cover->getComponent<Canvas>()->sortingOrder = 0;
  w.tap(at);
  // The count adds up over the test: still 1 means that this tap was blocked by the cover again.
  EXPECT_EQ(w.clicks, 1);
  w.canvasObj->getComponent<Canvas>()->sortingOrder = 1;
  w.tap(at);
  EXPECT_EQ(w.clicks, 2);
}

// A button in a half-faded panel; its group state is read, then something changes.
struct GroupWorld : World {
  // Each member uses the ones declared above it, so their order cannot be changed freely.
  SceneObject* canvasObj = canvas();
  SceneObject* panel = box(canvasObj, "Panel", {0, 0, 1080, 1920});
  CanvasGroup* group = panel->addComponent<CanvasGroup>();
  Button* button = control<Button>(panel, "Button", {100, 100, 200, 100});
  Image* image = button->getComponent<Image>();
  GroupWorld() { group->setAlpha(0.5f); }
};

// Alpha, interactability and hit testing follow separate rules. Alphas of nested groups multiply,
// 0.5 * 0.5 = 0.25; a control that is not interactable, or has alpha 0, is still hit; and a
// disabled group contributes nothing.
TEST(UIGroups, WhatAControlShowsFollowsItsGroups) {
  struct Case {
    const char* name;
    void (*change)(GroupWorld&);
    float alpha;
    bool interactable;
    bool hit;
  };
  const Case cases[] = {
      {"unchanged", [](GroupWorld&) {}, 0.5f, true, true},
      {"alpha changed", [](GroupWorld& w) { w.group->setAlpha(0.25f); }, 0.25f, true, true},
      {"alpha set by a script", [](GroupWorld& w) { setField(*w.group, "alpha", 0.0); }, 0.0f, true, true},
      {"made not interactable", [](GroupWorld& w) { w.group->setInteractable(false); }, 0.5f, false, true},
      {"made not interactable by a script", [](GroupWorld& w) { setField(*w.group, "interactable", false); }, 0.5f,
       false, true},
      {"lets the pointer through", [](GroupWorld& w) { setField(*w.group, "blocksRaycasts", false); }, 0.5f, true,
       false},
      {"group disabled", [](GroupWorld& w) { w.group->setEnabled(false); }, 1.0f, true, true},
      {"group destroyed",
       [](GroupWorld& w) {
         w.group->destroy();
         w.step();
       },
       1.0f, true, true},
      {"second group on the canvas", [](GroupWorld& w) { w.canvasObj->addComponent<CanvasGroup>()->setAlpha(0.5f); },
       0.25f, true, true},
      {"button moved out of the panel", [](GroupWorld& w) { w.button->object().setParent(w.canvasObj, false); }, 1.0f,
       true, true},
      {"panel switched off and on again",
       [](GroupWorld& w) {
         w.group->setInteractable(false);
         w.panel->setActive(false);
         w.panel->setActive(true);
       },
       0.5f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupWorld w;
    const Vec2 at{200, 150};
    // These reads are part of the test, not just a check of the setup: they make the system work
    // out the group state once, so that an out-of-date copy would show after the change.
    ASSERT_FLOAT_EQ(w.image->displayedColor().a, 0.5f);
    ASSERT_TRUE(w.button->isInteractable());
    ASSERT_EQ(w.e.ui().raycast(at), w.image);
    c.change(w);
    // Read right after the change, without a frame in between except where a case steps for
    // itself, so the answers must be current at once. The tint is different: it is checked only
    // after the step below.
    EXPECT_FLOAT_EQ(w.image->displayedColor().a, c.alpha);
    EXPECT_EQ(w.button->isInteractable(), c.interactable);
    EXPECT_EQ(w.e.ui().raycast(at) == w.image, c.hit);
    // The tint a control shows at the end of the frame follows the same state.
    w.step();
    EXPECT_EQ(w.image->tint, c.interactable ? w.button->colors.normalColor : w.button->colors.disabledColor);
  }
}

// A control looks up its graphic as it is now and does not hold on to the first one. When its
// image is gone, a Text added to the same object takes over as the graphic and gets the tint.
TEST(UIGroups, AControlTintsTheGraphicItHasNow) {
  TapWorld w;
  w.button->colors.normalColor = Color::red();
  w.step();
  EXPECT_EQ(w.button->getComponent<Image>()->tint, Color::red());
  w.button->getComponent<Image>()->destroy();
  w.step();
  Text* label = w.button->object().addComponent<Text>();
  w.step();
  EXPECT_EQ(label->tint, Color::red());
  EXPECT_EQ(w.button->graphic(), label);
}

// A click is decided on release and needs both ends on the same button. The first three gestures
// each break this in one way: released on another button, pressed on nothing, and canceled.
TEST(UIPointer, ClickNeedsPressAndReleaseOnTheSameButton) {
  TapWorld w;
  auto* other = w.control<Button>(w.canvasObj, "Other", {500, 100, 200, 100});
  int otherClicks = 0;
  other->onClick.addListener([&] { ++otherClicks; });

  w.touch(TouchPhase::Began, {200, 150});
  EXPECT_EQ(w.e.ui().pressed(), w.button);
  EXPECT_EQ(w.button->state(), SelectionState::Pressed);
  w.touch(TouchPhase::Moved, {600, 150});
  w.touch(TouchPhase::Ended, {600, 150});  // released over another button
  w.touch(TouchPhase::Began, {900, 900});  // pressed on nothing
  w.touch(TouchPhase::Ended, {200, 150});
  w.touch(TouchPhase::Began, {200, 150});
  w.touch(TouchPhase::Canceled, {200, 150});
  EXPECT_EQ(w.clicks, 0);
  EXPECT_EQ(otherClicks, 0);

  // Began and ended between two frames is still a tap.
  w.e.input().queueTouch(0, TouchPhase::Began, {200, 150});
  w.e.input().queueTouch(0, TouchPhase::Ended, {200, 150});
  // Both events are handled in this one frame; looking only at the finger's final state would lose
  // the tap.
  w.step();
  EXPECT_EQ(w.clicks, 1);

  // The mouse works the same way.
  w.e.input().queueMouseMove({600, 150});
  // The move is queued before the press, so the press lands on the other button.
  w.e.input().queueMouseButton(0, true);
  w.step();
  w.e.input().queueMouseButton(0, false);
  w.step();
  EXPECT_EQ(otherClicks, 1);
  EXPECT_EQ(w.clicks, 1);
}

// The tint is refreshed in every frame from the control's state, so each change needs a step
// before it can be seen.
TEST(UIPointer, StateTintFollowsThePress) {
  TapWorld w;
  Image* img = w.button->getComponent<Image>();
  w.button->colors.pressedColor = Color::red();
  w.step();
  EXPECT_EQ(img->tint, w.button->colors.normalColor);
  w.touch(TouchPhase::Began, {200, 150});
  EXPECT_EQ(img->tint, Color::red());
  // The image's own colour and alpha are at their defaults, so the displayed colour equals the
  // tint.
  EXPECT_EQ(getField(*img, "displayedColor").asColor(), Color::red());
  w.touch(TouchPhase::Ended, {200, 150});
  EXPECT_EQ(img->tint, w.button->colors.normalColor);

  w.button->interactable = false;
  w.step();
  EXPECT_EQ(w.button->state(), SelectionState::Disabled);
  EXPECT_EQ(img->tint, w.button->colors.disabledColor);

  // The mouse highlights what it hovers; fingers do not.
  w.button->interactable = true;
  w.e.input().queueMouseMove({200, 150});
  w.step();
  EXPECT_EQ(w.button->state(), SelectionState::Highlighted);
}

// Unlike a button, a slider acts on the press and goes on following the finger wherever it moves.
// A press that began elsewhere never takes hold of it.
TEST(UIPointer, ToggleFlipsAndSliderFollowsTheFinger) {
  World w;
  SceneObject* canvas = w.canvas();
  auto* toggle = w.control<Toggle>(canvas, "Toggle", {0, 0, 100, 100});
  auto* slider = w.control<Slider>(canvas, "Slider", {100, 500, 800, 50});
  slider->setMaxValue(100);
  slider->setWholeNumbers(true);
  std::vector<float> seen;
  slider->onValueChanged.addListener([&](float v) { seen.push_back(v); });

  w.tap({50, 50});
  EXPECT_TRUE(toggle->isOn());
  w.tap({50, 50});
  EXPECT_FALSE(toggle->isOn());

  // (300 - 100) / 800 = 0.25 of a range of 0 to 100.
  w.touch(TouchPhase::Began, {300, 520});  // a quarter along
  EXPECT_FLOAT_EQ(slider->value(), 25);
  EXPECT_TRUE(w.e.ui().isPointerOverUI());
  // (701 - 100) / 800 = 0.75125, so 75.125 before rounding to 75. The height of 900 plays no part.
  w.touch(TouchPhase::Moved, {701, 900});  // off the slider, still dragging it
  EXPECT_FLOAT_EQ(slider->value(), 75);
  EXPECT_TRUE(w.e.ui().isPointerOverUI());
  // Far past the right end, so the value stops at the maximum; releasing at the same point adds no
  // further report.
  w.touch(TouchPhase::Moved, {2000, 900});
  w.touch(TouchPhase::Ended, {2000, 900});
  EXPECT_FLOAT_EQ(slider->value(), 100);
  EXPECT_EQ(seen, (std::vector<float>{25, 75, 100}));

  w.touch(TouchPhase::Began, {600, 1500});  // not on the interface
  EXPECT_FALSE(w.e.ui().isPointerOverUI());
  w.touch(TouchPhase::Moved, {300, 520});  // onto the slider, but the press began elsewhere
  EXPECT_FLOAT_EQ(slider->value(), 100);
  w.touch(TouchPhase::Ended, {300, 520});

  slider->interactable = false;
  w.touch(TouchPhase::Began, {300, 520});
  w.touch(TouchPhase::Ended, {300, 520});
  EXPECT_FLOAT_EQ(slider->value(), 100);
  // A disabled slider ignores the finger but is still found as the element at that point, since
  // hit testing does not ask whether a control is interactable.
  EXPECT_EQ(w.e.ui().elementAt({300, 520}), &slider->object());
  EXPECT_EQ(w.e.ui().elementAt({600, 1500}), nullptr);
}

// Editing begins with a tap on the field and ends, with one onEndEdit report, at a press outside
// it. Setting the same text twice reports one change.
TEST(UIPointer, InputFieldEditEndsOnPressElsewhere) {
  World w;
  SceneObject* canvas = w.canvas();
  auto* field = w.control<InputField>(canvas, "Field", {0, 0, 500, 100});
  std::vector<std::string> changed, ended;
  field->onValueChanged.addListener([&](const std::string& s) { changed.push_back(s); });
  field->onEndEdit.addListener([&](const std::string& s) { ended.push_back(s); });

  w.tap({10, 10});
  EXPECT_TRUE(field->isFocused());
  field->setText("t480");
  field->setText("t480");
  w.tap({10, 10});  // a tap on the field itself keeps editing
  EXPECT_TRUE(ended.empty());
  w.tap({900, 900});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(changed, (std::vector<std::string>{"t480"}));
  EXPECT_EQ(ended, (std::vector<std::string>{"t480"}));

  // Called by name as an event would, and on a field that has already lost focus: it still reports
  // the end of the edit a second time.
  field->type().invoke(field, "EndEdit", {});
  EXPECT_EQ(ended.size(), 2u);
}

// ---------------------------------------------------------------- scene data

constexpr const char* kScene = R"({
  "objects": [
    { "name": "Receiver", "components": [ { "type": "TestReceiver" } ] },
    { "name": "Canvas", "components": [ { "type": "Canvas", "fields": { "sortingOrder": 2 } } ],
      "children": [
        { "name": "Buy", "position": [100, 100, 0],
          "components": [
            { "type": "UIRect", "fields": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                            "sizeDelta": [200, 100] } },
            { "type": "Image", "fields": { "color": "#FF8000FF" } },
            { "type": "Button", "fields": { "onClick": [
                { "target": {"ref": "Receiver"}, "type": "TestReceiver", "op": "Ping" },
                { "target": {"ref": "Receiver:TestReceiver"}, "op": "SetLabel", "arg": "bought" } ] } } ] },
        { "name": "Power", "position": [100, 500, 0],
          "components": [
            { "type": "UIRect", "fields": { "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                            "sizeDelta": [800, 50] } },
            { "type": "Image" },
            { "type": "Slider", "fields": { "minValue": 2, "maxValue": 10, "wholeNumbers": true, "value": 4.2,
                "onValueChanged": [ { "target": {"ref": "Receiver"}, "op": "SetLevel" } ] } } ] }
      ] }
  ]
})";

// Writes a build list and one scene into a temporary directory and points the engine's assets
// there, so a scene goes through the real loader.
struct SceneWorld {
  // Declared before w so that it is destroyed after it: the directory outlives the engine that
  // reads from it.
  test::TempDir dir;
  // Held by pointer because the configuration, with the directory's path, is known only inside the
  // constructor body.
  std::unique_ptr<World> w;
  explicit SceneWorld(const std::string& scene) {
    dir.write("scenes/build.json", R"({"scenes": ["T"]})");
    dir.write("scenes/T.json", scene);
    EngineConfig cfg;
    cfg.assetsDir = dir.path();
    w = std::make_unique<World>(cfg);
  }
};

TEST(UIScene, ButtonInSceneDataCallsAnotherObject) {
  SceneWorld s(kScene);
  World& w = *s.w;
  w.e.loadSceneNow("T");
  w.step();
  auto* receiver = w.e.find("Receiver")->getComponent<Receiver>();
  auto* button = w.e.find("Canvas/Buy")->getComponent<Button>();
  auto* slider = w.e.find("Canvas/Power")->getComponent<Slider>();
  ASSERT_TRUE(receiver && button && slider);
  // Reading an event field gives the number of its persistent calls, here the two on the Buy
  // button.
  EXPECT_EQ(getField(*button, "onClick").asInt(), 2);
  EXPECT_FLOAT_EQ(slider->value(), 4);   // rounded once wholeNumbers is set
  EXPECT_FLOAT_EQ(receiver->level, -1);  // loading reports nothing

  // One tap runs both calls in the order of the data: Ping, then SetLabel, which receives the
  // stored "bought" because the click itself carries no value.
  w.tap({150, 150});
  EXPECT_EQ(receiver->pings, 1);
  EXPECT_EQ(receiver->label, "bought");

  // (500 - 100) / 800 = 0.5, and 2 + 0.5 * 8 = 6. The call has no "arg", so SetLevel receives the
  // slider's new value.
  w.tap({500, 520});  // half way along [2, 10]
  EXPECT_FLOAT_EQ(receiver->level, 6);
  EXPECT_TRUE(w.e.diagnostics().lines().empty());
}

// In scene data a bad call is an error that stops the load, unlike one added in code, which is
// only diagnosed when the event is invoked.
TEST(UIScene, BadCallsFailTheLoad) {
  struct Case {
    const char* call;
    const char* reason;
  };
  const Case cases[] = {
      {R"({ "target": {"ref": "Receiver"}, "type": "TestReceiver", "op": "Explode" })", "no operation"},
      {R"({ "target": {"ref": "Nobody"}, "op": "Ping" })", "no object"},
      {R"({ "target": {"ref": "Receiver"}, "type": "Nonsense", "op": "Ping" })", "unknown component type"},
      {R"({ "target": {"ref": "Receiver"}, "op": "Ping", "when": 1 })", "unknown key"},
      {R"({ "target": {"ref": "Receiver"} })", "needs an \"op\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    SceneWorld s(std::string(R"({ "objects": [
        { "name": "Receiver", "components": [ { "type": "TestReceiver" } ] },
        { "name": "B", "components": [ { "type": "Button", "fields": { "onClick": [ )") +
                 c.call + " ] } } ] } ] }");
    // Caught by hand and not with EXPECT_THROW because the text matters too: it must name the
    // field and give the reason, so the author of a scene can find the mistake.
    try {
      s.w->e.loadSceneNow("T");
      ADD_FAILURE() << "the load should fail";
    } catch (const SceneError& e) {
      EXPECT_NE(std::string(e.what()).find("onClick"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// The field reads as a number, the count of calls, but the way back is closed twice: it is marked
// read-only, and converting a value into an event throws.
TEST(UIScene, EventsCannotBeAssignedByScripts) {
  World w;
  auto* b = w.e.createObject("B")->addComponent<Button>();
  auto hit = b->type().findField("onClick", b);
  ASSERT_TRUE(hit.field);
  EXPECT_TRUE(hit.field->readOnly);
  EXPECT_THROW(TypeTraits<EventList>::fromValue(Value(1), b->onClick, w.e.registry()), ValueError);
}

}  // namespace
}  // namespace dolvik
