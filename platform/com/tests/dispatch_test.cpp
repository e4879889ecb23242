/*
 * Checks late-bound access to an object by member name and number. The test class describes its
 * members in a table of callbacks, and the tests reach them through IDispatch, either with raw
 * Invoke calls that return codes or with helpers that throw. Arguments arrive as variants and are
 * converted on the way to the member.
 */
#include "kt/com/dispatch.h"

#include <gtest/gtest.h>

#include "kt/com/object.h"

namespace {

using kt::com::ComPtr;
using kt::com::DispatchArgs;
using kt::com::Variant;

struct IScaled : IDispatch {
  static constexpr IID kIid = kt::com::MakeGuid("{4B5C6D7E-8F90-4A1B-8C2D-3E4F5A6B7C8D}");
  using BaseInterface = IDispatch;
  virtual HRESULT get_Scale(std::int32_t* percent) = 0;
};

class Scaled final : public kt::com::Object<Scaled, IScaled> {
 public:
  HRESULT get_Scale(std::int32_t* percent) override {
    *percent = scale_;
    return S_OK;
  }
  // Not part of IScaled, so the tests reach it through the table. A value of zero or less leaves
  // the scale unchanged and records a text along with the code.
  HRESULT put_Scale(std::int32_t percent) {
    if (percent <= 0) {
      return kt::com::SetError(E_INVALIDARG, IScaled::kIid, "Range check was not successful.");
    }
    scale_ = percent;
    return S_OK;
  }

  static const kt::com::DispatchTable<Scaled>& DispatchMembers() {
    // Built once, at the first call, and shared by all instances; the callbacks therefore capture
    // nothing and get the object as an argument.
    static const auto table =
        kt::com::DispatchTable<Scaled>()
            .Property(
                "Scale", 1,
                [](Scaled& self, Variant* result) {
                  *result = Variant(self.scale_);
                  return S_OK;
                },
                [](Scaled& self, const Variant& value) {
                  Variant v;
                  // Lets a caller pass text: "150" arrives as 150. A value that can't be converted
                  // returns its error before the setter runs.
                  const HRESULT hr = value.ChangeType(VT_I4, &v);
                  return FAILED(hr) ? hr : self.put_Scale(v.AsI4());
                })
            .Property("Name", 2,
                      [](Scaled&, Variant* result) {
                        *result = Variant("scaled");
                        return S_OK;
                      })
            .Method("Add", 3, [](Scaled& self, const DispatchArgs& args, Variant* result) {
              // No result code is checked here, so a bad argument has to leave the callback before
              // the sum is stored. InvokeErrors expects DISP_E_TYPEMISMATCH for "x".
              const std::int32_t a = kt::com::DispatchArgument(args, 0, VT_I4).AsI4();
              const std::int32_t b = kt::com::DispatchArgument(args, 1, VT_I4).AsI4();
              *result = Variant(a + b + self.scale_ * 0);
              return S_OK;
            });
    return table;
  }

 private:
  std::int32_t scale_ = 100;
};

TEST(Dispatch, NamesAreFoundWithoutRegardToCase) {
  ComPtr<IDispatch> object = Scaled::Create().As<IDispatch>();
  ASSERT_TRUE(object);
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames("scale", &id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(object->GetIDsOfNames("ADD", &id), S_OK);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(object->GetIDsOfNames("Missing", &id), DISP_E_UNKNOWNNAME);
  // The failed lookup has to overwrite the 3 left by the call before it.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Dispatch, InvokeGetPutAndMethods) {
  ComPtr<Scaled> scaled = Scaled::Create();
  // The temporary smart pointer releases its reference at the end of this line; the raw pointer
  // stays valid because scaled owns the object.
  IDispatch* object = scaled.As<IDispatch>().Get();
  // Equality includes the type, so this also proves that the property comes back as VT_I4.
  EXPECT_EQ(kt::com::GetProperty(object, "Scale"), Variant(100));
  kt::com::PutProperty(object, "Scale", Variant("150"));
  std::int32_t scale = 0;
  scaled->get_Scale(&scale);
  EXPECT_EQ(scale, 150);
  EXPECT_EQ(kt::com::CallMethod(object, "Add", {Variant(2), Variant("3")}), Variant(5));
}

TEST(Dispatch, InvokeErrors) {
  ComPtr<Scaled> scaled = Scaled::Create();
  IDispatch* object = scaled.As<IDispatch>().Get();
  Variant result;
  EXPECT_EQ(object->Invoke(99, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(object->Invoke(2, DISPATCH_PROPERTYPUT, {Variant("x")}, &result),
            DISP_E_MEMBERNOTFOUND);  // read-only
  // A property put needs exactly one value, and a count error is reported before the callback sees
  // the arguments.
  EXPECT_EQ(object->Invoke(1, DISPATCH_PROPERTYPUT, {}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(object->Invoke(3, DISPATCH_METHOD, {Variant(1)}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(object->Invoke(3, DISPATCH_METHOD, {Variant(1), Variant("x")}, &result),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(object->Invoke(1, DISPATCH_PROPERTYPUT, {Variant(-5)}, &result), E_INVALIDARG);
  // Invoke returns only the code; the text travels separately as error info and is picked up here.
  EXPECT_EQ(kt::com::TakeErrorDescription(), "Range check was not successful.");

  try {
    // The same refusal through the helper arrives as an exception that carries both code and text.
    kt::com::PutProperty(object, "Scale", Variant(0));
    FAIL() << "no exception";
  } catch (const kt::com::ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_EQ(e.Description(), "Range check was not successful.");
  }
  EXPECT_THROW(kt::com::GetProperty(object, "Nothing"), kt::com::ComError);
}

}  // namespace
