// Attribute model figures:
//  - SaveFile and LoadFile of a scene of 10,000 movable bodies with 20 attributes each (texts,
//    integers, floats, tuples and two 16-float matrices): time, file size, the peak heap during
//    the call and the heap the loaded model keeps;
//  - 1,000,000 IModelAttribute::SetValue calls that change the value, with one advised sink
//    (each raises one change event), for an "int" and a "floatTupel3" attribute; and the same
//    number of writes of an equal value (no event).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_heap.h"
#include "kt/attributemodel/model.h"
#include "kt/com/connection.h"
#include "kt/com/object.h"

namespace {

using kt::com::ComPtr;
using kt::com::SafeArray;
using kt::com::Variant;

// Measures saving, loading and attribute writes through the model's COM-style interfaces. The save
// and load runs build the same scene and write it to a temporary file, reading the process-wide
// heap counters around each call. The write runs share one template that advises a counting sink
// on a single object and then times a tight loop of SetValue. Setup stays outside the timed loops,
// except that each load creates its empty model inside.
constexpr int kObjects = 10000;

ComPtr<IAttributeModel> NewModel() {
  ComPtr<IAttributeModel> model;
  kt::attributemodel::CreateAttributeModel(model.Put());
  return model;
}

// A model of kObjects movable bodies with 20 attributes each.
ComPtr<IAttributeModel> BuildScene() {
  auto model = NewModel();
  std::string key;
  // One key from the model serves for creating all the objects; what tells the bodies apart is the
  // id built in the loop.
  model->NewObjectId(7, &key);
  for (int i = 0; i < kObjects; ++i) {
    ComPtr<IModelObject> object;
    model->CreateObject(key, object.Put());
    // The large base keeps the last group at 12 digits for each i: body 42 ends in 100000000042.
    // The same id goes into internal_id and into AddObject.
    const std::string id = "{00000000-0000-4000-8000-" + std::to_string(100000000000 + i) + "}";
    ComPtr<IModelAttribute> attribute;
    object->GetAttribute("internal_id", attribute.Put());
    attribute->SetValue(Variant(id));
    object->GetAttribute("name", attribute.Put());
    attribute->SetValue(Variant("Body " + std::to_string(i)));
    object->GetAttribute("position", attribute.Put());
    // Values differ per body, so the texts vary in length; i + 1 keeps the divisor from being
    // zero. Body 9 gets about 0.9, -2.5, 0.1.
    attribute->SetValue(Variant(SafeArray::FromFloats({0.1f * i, -2.5f, 1.0f / (i + 1)})));
    object->AddAttribute("center", "0.0 0.0 0.0", "floatTupel3");
    object->AddAttribute("dye_enabled", "0", "int");
    object->AddAttribute("dye_color", "12 34 56", "intTupel3");
    // The remainder spreads the bodies over 50 streams, 200 bodies each.
    object->AddAttribute("simulation_data_stream", std::to_string(i % 50), "int");
    object->AddAttribute("simulation_data_index", "Body_" + std::to_string(i % 50), "string");
    object->AddAttribute("insert_transform_matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "floatList");
    object->AddAttribute(
        "last_transform_matrix",
        "0.707107 0.707107 0 0 -0.707107 0.707107 0 0 0 0 1 0 " + std::to_string(i) + ".25 3.5 0 1",
        "floatList");
    object->AddAttribute("parent_group_id", "", "string");
    model->AddObject(id, object.Get());
  }
  return model;
}

// The process id keeps concurrent runs apart. Save and load in one process share this path, so
// each removes the file when it is done.
std::string ScenePath() {
  return (std::filesystem::temp_directory_path() /
          ("bench_attributemodel_" + std::to_string(::getpid()) + ".xml"))
      .string();
}

void BM_SaveScene(benchmark::State& state) {
  auto model = BuildScene();
  const std::string path = ScenePath();
  std::int64_t peak = 0;
  for (auto _ : state) {
    const auto before = kt::bench::HeapNow();
    // Must come right before the call: otherwise the peak of building the scene or of an earlier
    // pass would count. With 100 MB in use before and a peak of 130 MB, the call is charged 30 MB.
    kt::bench::ResetHeapPeak();
    VARIANT_BOOL saved = VARIANT_FALSE;
    model->SaveFile(path, &saved);
    if (saved != VARIANT_TRUE) state.SkipWithError("save failed");
    peak = std::max<std::int64_t>(peak, kt::bench::HeapPeak() - before);
  }
  state.counters["objects"] = kObjects;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadScene(benchmark::State& state) {
  const std::string path = ScenePath();
  {
    // The block drops this model before the loads begin; only the file is needed from here on.
    auto model = BuildScene();
    VARIANT_BOOL saved = VARIANT_FALSE;
    model->SaveFile(path, &saved);
  }
  std::int64_t peak = 0;
  std::int64_t kept = 0;
  for (auto _ : state) {
    auto model = NewModel();
    // Taken after the empty model exists, so the heap figures cover only what LoadFile adds.
    const auto before = kt::bench::HeapNow();
    kt::bench::ResetHeapPeak();
    VARIANT_BOOL loaded = VARIANT_FALSE;
    model->LoadFile(path, &loaded);
    if (loaded != VARIANT_TRUE) state.SkipWithError("load failed");
    peak = std::max<std::int64_t>(peak, kt::bench::HeapPeak() - before);
    // Read while the model is still alive. Each pass overwrites it, so the last load is reported,
    // whereas the peak is the largest of all passes.
    kept = kt::bench::HeapNow() - before;
    state.PauseTiming();
    // Released by hand while the timer is paused; left to the end of the loop body, the teardown
    // would count as load time.
    model.Reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = kObjects;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["model_heap_MB"] = static_cast<double>(kept) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->Iterations(5);

class CountingSink final : public kt::com::Object<CountingSink, IPropertyChangedCOMEvents> {
 public:
  HRESULT PropertyChanged(const VARIANT&, IAttributeChangedEventArgs* args) override {
    // A call without arguments is answered with S_OK but not counted.
    if (args != nullptr) ++events;
    return S_OK;
  }
  std::uint64_t events = 0;
};

constexpr int kWrites = 1000000;

// kWrites writes per iteration, so the milliseconds per iteration are the nanoseconds per write;
// `changing` alternates two values so every write raises an event.
template <typename MakeValue>
void RunWrites(benchmark::State& state, const char* type_name, MakeValue make_value,
               bool changing) {
  auto model = NewModel();
  std::string key;
  model->NewObjectId(7, &key);
  ComPtr<IModelObject> object;
  model->CreateObject(key, object.Put());
  object->AddAttribute("value", "", type_name);
  model->AddObject("body", object.Get());
  auto sink = CountingSink::Create();
  std::uint32_t cookie = 0;
  // Advised only after the attribute and object are added, so the sink sees none of that setup.
  kt::com::Advise(object.Get(), sink->GetUnknown(), IPropertyChangedCOMEvents::kIid, &cookie);
  ComPtr<IModelAttribute> attribute;
  object->GetAttribute("value", attribute.Put());
  // Built once up front, so the loop times SetValue and not the making of variants.
  const Variant values[2] = {make_value(1), make_value(2)};
  for (auto _ : state) {
    // When changing, even i writes the first value and odd i the second. kWrites is even, so an
    // iteration ends on the second and the next starts with a change too. Otherwise the first
    // value is written each time, and only the very first write can differ from what is stored.
    for (int i = 0; i < kWrites; ++i) attribute->SetValue(values[changing ? (i & 1) : 0]);
  }
  kt::com::Unadvise(object.Get(), IPropertyChangedCOMEvents::kIid, cookie);
  state.counters["writes"] = kWrites;
  // Summed over all iterations, while "writes" is per iteration: three iterations with an event
  // per write give 3,000,000 events beside 1,000,000 writes.
  state.counters["events"] = static_cast<double>(sink->events);
}

void BM_SetValueIntWithSink(benchmark::State& state) {
  RunWrites(
      state, "int", [](int v) { return Variant::Int(v); }, true);
}
void BM_SetValueTupleWithSink(benchmark::State& state) {
  RunWrites(
      state, "floatTupel3",
      [](int v) {
        // Only the first element differs between the two tuples: {1, 2, 3} and {2, 2, 3}.
        return Variant(SafeArray::FromFloats({1.0f * v, 2.0f, 3.0f}));
      },
      true);
}
void BM_SetValueEqualNoEvent(benchmark::State& state) {
  RunWrites(
      state, "int", [](int v) { return Variant::Int(v); }, false);
}
BENCHMARK(BM_SetValueIntWithSink)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetValueTupleWithSink)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetValueEqualNoEvent)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
