// Error propagation: a failing call through the smart pointer raises ComError with the callee's
// text; the caller's own COM entry turns it back into an HRESULT with error info.
#include "kt/com/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "kt/com/object.h"
#include "kt/com/ptr.h"

namespace {

using kt::com::ComError;
using kt::com::ComPtr;

struct IValidator : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5D7E1A20-0C3B-4F6E-A1D2-7B8C9E0F1A2B}");
  virtual HRESULT Validate(std::int32_t value) = 0;
  virtual HRESULT Find(std::int32_t value) = 0;  // S_FALSE when not found
};

struct IFrontEnd : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5D7E1A20-0C3B-4F6E-A1D2-7B8C9E0F1A2C}");
  virtual HRESULT Apply(std::int32_t value) = 0;
};

// The callee: reports failures with error info, as automation objects do.
class Validator final : public kt::com::Object<Validator, IValidator, ISupportErrorInfo> {
 public:
  // The flag decides only what the object answers when asked about error info. Validate records
  // its text either way, which lets a test separate the two.
  explicit Validator(bool supports_error_info = true) : supports_(supports_error_info) {}
  HRESULT Validate(std::int32_t value) override {
    if (value < 0) {
      return kt::com::SetError(E_INVALIDARG, IValidator::kIid, "Range check was not successful.");
    }
    return S_OK;
  }
  // Returns a success code in both cases, so a caller must compare with S_FALSE to see that
  // nothing was found.
  HRESULT Find(std::int32_t value) override { return value == 1 ? S_OK : S_FALSE; }
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return supports_ && iid == IValidator::kIid ? S_OK : S_FALSE;
  }

 private:
  bool supports_;
};

// The caller: a COM entry that calls the validator and catches at its boundary.
class FrontEnd final : public kt::com::Object<FrontEnd, IFrontEnd> {
 public:
  explicit FrontEnd(ComPtr<IValidator> validator) : validator_(std::move(validator)) {}
  // Call throws on a failing HRESULT, which skips the assignment after it, and Boundary turns the
  // exception into the returned code. A body that returns nothing ends as S_OK.
  HRESULT Apply(std::int32_t value) override {
    return kt::com::Boundary(IFrontEnd::kIid, [&] {
      validator_.Call(&IValidator::Validate, value);
      applied_ = value;
    });
  }
  // Public so that a test can see whether the step after the validator call was reached.
  std::int32_t applied_ = 0;

 private:
  ComPtr<IValidator> validator_;
};

TEST(ComError, FailingCallRaisesWithInterfaceIdAndText) {
  ComPtr<IValidator> validator = Validator::Create();
  EXPECT_EQ(validator.Call(&IValidator::Validate, 3), S_OK);
  try {
    validator.Call(&IValidator::Validate, -1);
    FAIL() << "no exception";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    EXPECT_EQ(e.Iid(), IValidator::kIid);
    EXPECT_EQ(e.Description(), "Range check was not successful.");
    EXPECT_NE(std::string(e.what()).find("Range check"), std::string::npos);
  }
  // The error info was taken by the exception.
  IErrorInfo* info = nullptr;
  // S_FALSE means that no error info is waiting.
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

TEST(ComError, SuccessCodesPassThrough) {
  ComPtr<IValidator> validator = Validator::Create();
  EXPECT_EQ(validator.Call(&IValidator::Find, 1), S_OK);
  // S_FALSE is a success code and must come back as it is, not as an exception or S_OK.
  EXPECT_EQ(validator.Call(&IValidator::Find, 2), S_FALSE);
}

TEST(ComError, NullPointerCallRaisesEPointer) {
  ComPtr<IValidator> none;
  try {
    // Calling through an empty pointer must raise an error naming the interface, not reach a null
    // object.
    none.Call(&IValidator::Validate, 1);
    FAIL() << "no exception";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_EQ(e.Iid(), IValidator::kIid);
  }
}

TEST(ComError, BoundaryTurnsTheErrorBackIntoHresultAndErrorInfo) {
  ComPtr<FrontEnd> front = FrontEnd::Create(ComPtr<IValidator>(Validator::Create()));
  ASSERT_TRUE(front);
  EXPECT_EQ(front->Apply(5), S_OK);
  EXPECT_EQ(front->applied_, 5);

  EXPECT_EQ(front->Apply(-5), E_INVALIDARG);
  EXPECT_EQ(front->applied_, 5);  // the step after the failing call did not run
  ComPtr<IErrorInfo> info;
  // Reading the error info also removes it, so the next part starts without any.
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  std::string text;
  info->GetDescription(&text);
  EXPECT_EQ(text, "Range check was not successful.");
  GUID iid;
  info->GetGUID(&iid);
  // The id still names the validator, where the error began, although the front end returned it.
  EXPECT_EQ(iid, IValidator::kIid);

  // Through two boundaries: the outer caller raises again and sees the same text.
  ComPtr<IFrontEnd> as_interface(front.Get());
  try {
    as_interface.Call(&IFrontEnd::Apply, -1);
    FAIL() << "no exception";
  } catch (const ComError& e) {
    EXPECT_EQ(e.Error(), E_INVALIDARG);
    // This time the exception names the interface of the failing call itself, which is the front
    // end.
    EXPECT_EQ(e.Iid(), IFrontEnd::kIid);
    // FrontEnd does not offer ISupportErrorInfo: its text is not trusted.
    EXPECT_EQ(e.Description(), kt::com::DescribeHresult(E_INVALIDARG));
  }
}

TEST(ComError, StaleErrorInfoIsNotBlamedOnObjectsWithoutErrorInfo) {
  // Leaves a text from an unrelated failure, which must not end up in the exception below.
  kt::com::SetError(E_FAIL, GUID_NULL, "old text");
  ComPtr<IValidator> validator = Validator::Create(false);
  try {
    validator.Call(&IValidator::Validate, -1);
    FAIL() << "no exception";
  } catch (const ComError& e) {
    // The validator denies error info support, so the description comes from the code alone,
    // though Validate did record a text.
    EXPECT_EQ(e.Description(), "One or more arguments are invalid.");
  }
  // The unused text must be gone as well, or a later failure could pick it up.
  EXPECT_EQ(kt::com::TakeErrorDescription(), "");
}

TEST(ComError, HandleExceptionClassifies) {
  // Pairs a thrown exception with the code and text that Boundary should make of it. The last case
  // throws a plain int, which carries no message, so a fixed text is expected.
  struct Case {
    std::function<void()> raise;
    HRESULT hr;
    std::string text;
  };
  const Case cases[] = {
      {[] { throw ComError(DISP_E_OVERFLOW, GUID_NULL, "too big"); }, DISP_E_OVERFLOW, "too big"},
      {[] { throw std::bad_alloc(); }, E_OUTOFMEMORY, "Not enough memory."},
      {[] { throw std::runtime_error("broken"); }, E_FAIL, "broken"},
      {[] { throw 42; }, E_UNEXPECTED, "Catastrophic failure."},
  };
  for (const Case& c : cases) {
    const HRESULT hr = kt::com::Boundary(IFrontEnd::kIid, c.raise);
    EXPECT_EQ(hr, c.hr);
    // Taking the text also clears it, so that no case can pass on what the one before it left.
    EXPECT_EQ(kt::com::TakeErrorDescription(), c.text);
  }
  // A body that returns an HRESULT has it passed on, success codes included.
  EXPECT_EQ(kt::com::Boundary(IFrontEnd::kIid, [] { return S_FALSE; }), S_FALSE);
}

TEST(ComError, CheckRaisesOnlyForFailures) {
  EXPECT_EQ(kt::com::Check(S_FALSE, IValidator::kIid), S_FALSE);
  EXPECT_THROW(kt::com::Check(E_NOINTERFACE, IValidator::kIid), ComError);
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  // A code without a known text is shown as eight hexadecimal digits. The cast is needed because
  // the literal is too large for a signed 32-bit HRESULT.
  EXPECT_EQ(kt::com::DescribeHresult(static_cast<HRESULT>(0x80041234u)), "Error 0x80041234.");
}

}  // namespace
