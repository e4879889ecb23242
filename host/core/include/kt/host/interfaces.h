// The COM interfaces, class ids and service ids of the stand-in host's core services.
//
// Members are listed in their interface order; components rely on that order. Services are
// fetched from the service registry by their service id and then queried for their interface.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/com.h"
#include "kt/com/variant.h"

namespace kt::host {

// Class ids of the host's creatable classes.
inline constexpr CLSID CLSID_ServiceRegistry =
    kt::com::MakeGuid("{9AA61A2F-888C-4A19-B65C-AF6F4C0C5DE4}");
// The user-data class of the data-point buffer settings service.
inline constexpr CLSID CLSID_DataPointBufferSettings =
    kt::com::MakeGuid("{17A329AF-A898-31A0-9C7C-82B1002622D2}");

// Service ids of the services the host itself registers.
inline constexpr GUID SID_HostSettings =
    kt::com::MakeGuid("{4983E6FD-DF4F-37C0-8F8E-FFD936E11587}");
inline constexpr GUID SID_UserDataService =
    kt::com::MakeGuid("{9136BF72-0769-38B4-85E9-2F5E6B138D76}");
inline constexpr GUID SID_IdleProcessingService =
    kt::com::MakeGuid("{F09EA16F-E7AE-3E75-AC1F-92240276AAD0}");
inline constexpr GUID SID_ProgressService =
    kt::com::MakeGuid("{0E36F062-3FE7-3284-A40C-829EFA1605AF}");
// Folders of the host (IHostFolders).
inline constexpr GUID SID_HostFolders = kt::com::MakeGuid("{6B14C63A-1AB7-3A21-A263-FAF667453DDD}");
// Registered by the visualisation component (the object from the user data, key
// StringFromCLSID(CLSID_DataPointBufferSettings)).
inline constexpr GUID SID_DataPointBufferSettingsService =
    kt::com::MakeGuid("{5C6F8E6A-08F8-4E62-877C-73873179DA54}");

// The class id the host's definitions give the components' progress notification sinks.
inline constexpr CLSID CLSID_ProgressNotificationSink =
    kt::com::MakeGuid("{8E1E8932-B6CF-4CA8-80B3-AD2CA05BBFBA}");

// Run states of the host (IRunStateProvider).
enum RunStateValue : std::int32_t {
  kRunStateStarting = 0,   // before the components finished their start-up
  kRunStateRunning = 1,    // normal operation
  kRunStateSuspended = 2,  // the host has suspended the components: no data steps, no drawing
};

}  // namespace kt::host

// ---- Service registry ---------------------------------------------------------------------------
// One process-wide registry however often it is created: every component sees every service.

struct IServiceRegistry : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{8DBC6302-80FC-4377-B09B-51827B7C88A2}");

  // Registers (or replaces) the service under the id; E_POINTER for a null object.
  virtual HRESULT RegisterService(IUnknown* object, const GUID& service_id) = 0;
  // The service as IUnknown (a reference for the caller); E_NOINTERFACE and null when no
  // service is registered under the id.
  virtual HRESULT GetService(const GUID& service_id, IUnknown** service) = 0;
  // Withdraws a service (S_FALSE when none was registered).
  virtual HRESULT RevokeService(const GUID& service_id) = 0;
};

// ---- Host settings (the settings accessor)
// ------------------------------------------------------- Named values under dotted keys
// ("workfloorFrame.ReduceIdleTimeProcessing"); keys compare without regard to ASCII case. A key
// without value and without default reads as VT_EMPTY.

struct IHostSettings : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{4983E6FD-DF4F-37C0-8F8E-FFD936E11587}");

  virtual HRESULT GetValue(const BSTR& name, VARIANT* value) = 0;
  virtual HRESULT SetValue(const BSTR& name, const VARIANT& value) = 0;
};

// ---- User data
// ----------------------------------------------------------------------------------- Objects
// stored by key. The key of a class's object is StringFromCLSID(clsid); asking with creation
// creates the object by that class id through the class registry and, when it implements
// IVHUserDataInternal, loads it from the stored sections.

struct IUserDataWriter : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{E7D36813-2AD7-452D-9E4D-66445473FD62}");

  virtual HRESULT OpenSection(const BSTR& name) = 0;
  virtual HRESULT WriteValue(const BSTR& name, const VARIANT& value) = 0;
  virtual HRESULT CloseSection() = 0;
};

struct IUserDataReader : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{9D364584-C63B-4D92-A0B3-9F075D77C4F1}");

  // S_FALSE when the section does not exist (reads then find nothing).
  virtual HRESULT OpenSection(const BSTR& name) = 0;
  // S_FALSE and VT_EMPTY when the value is missing.
  virtual HRESULT ReadValue(const BSTR& name, VARIANT* value) = 0;
  virtual HRESULT CloseSection() = 0;
};

// Implemented by user-data objects.
struct IVHUserDataInternal : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{EA06966A-C641-49D4-BC9E-4940466416D3}");

  virtual HRESULT IsModified(std::int32_t* modified) = 0;
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Save(IUserDataWriter* writer) = 0;
  virtual HRESULT Load(IUserDataReader* reader) = 0;
  virtual HRESULT GetVersion(std::int32_t* version) = 0;
  virtual HRESULT OnUserDataChanged() = 0;
};

struct IUserDataService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{9136BF72-0769-38B4-85E9-2F5E6B138D76}");

  // The object stored under the key. Without one: with create false S_FALSE and null; with
  // create true the key must be a class id text, the object is created (REGDB_E_CLASSNOTREG
  // etc. when it cannot be), loaded and stored.
  virtual HRESULT GetUserDataObject(const BSTR& key, VARIANT_BOOL create, IUnknown** object) = 0;
  virtual HRESULT SetUserDataObject(const BSTR& key, IUnknown* object) = 0;
  virtual HRESULT RemoveUserDataObject(const BSTR& key) = 0;
  // Saves every stored object that implements IVHUserDataInternal into the sections.
  virtual HRESULT SaveAll() = 0;
};

// ---- Idle processing
// -----------------------------------------------------------------------------

struct IIdleProcessingEvents : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{0551134D-1149-3273-8C99-842049244B2C}");

  // One idle call; *more_idle = 1 asks for further idle calls without waiting.
  virtual HRESULT OnIdle(std::int32_t idle_count, std::int16_t* more_idle) = 0;
};

struct IIdleProcessingService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{F09EA16F-E7AE-3E75-AC1F-92240276AAD0}");

  // The sink is queried for IIdleProcessingEvents (E_NOINTERFACE); the cookie is never 0.
  virtual HRESULT RegisterIdleSink(IUnknown* sink, std::uint32_t* cookie) = 0;
  // E_INVALIDARG for an unknown cookie.
  virtual HRESULT UnregisterIdleSink(std::uint32_t cookie) = 0;
};

// What an idle sink tells the host about its call, through the idle-processing service object.
// The host's loop behaves as a message loop: after a cycle in which its sinks asked for more time
// but nothing happened (no work reported, no message, timer or socket handled) it waits for the
// next message, timer or socket notification, at most the idle wait time. A sink that did work
// (a frame received or drawn) reports it, so the next cycle runs at once; a sink with work due
// soon (a paced data step, a frame held back by a frame-rate cap) reports when, so the wait ends
// no later than that.
struct IIdleWorkReport : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{3E0C8F61-5A0D-4B8E-9C53-1F6A2B7D4E90}");

  // The current call did work: no wait after this cycle.
  virtual HRESULT ReportIdleWork() = 0;
  // Work falls due in `milliseconds` (0: at once): the wait after this cycle ends by then.
  virtual HRESULT ReportIdleWorkDue(std::uint32_t milliseconds) = 0;
};

// ---- Run state
// -----------------------------------------------------------------------------------

struct IRunStateProvider : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{54DA686F-7778-4620-B915-A5DC03599A83}");

  virtual HRESULT GetRunState(std::int32_t* state) = 0;
  virtual HRESULT SetRunState(std::int32_t state) = 0;
};

// ---- Progress notification
// -----------------------------------------------------------------------

// The host's progress object of one running operation.
struct IProgressActivity : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{89F02FB9-9196-4FDE-AB62-DBC5994AE69E}");

  virtual HRESULT GetCategory(std::int32_t* category) = 0;
  virtual HRESULT GetId(std::int32_t* id) = 0;
};

struct IProgressNotificationSink : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{85E15DD9-D026-48B7-A77B-E9E5C6EDEAEF}");

  virtual HRESULT OnProgressStarted(IProgressActivity* activity, IUnknown* context) = 0;
  virtual HRESULT OnQueryCancel(IProgressActivity* activity, VARIANT_BOOL* cancel) = 0;
  virtual HRESULT OnProgressStep(IProgressActivity* activity, std::int32_t value) = 0;
  virtual HRESULT OnProgressChanged(IProgressActivity* activity) = 0;
  virtual HRESULT OnProgressFinished(IProgressActivity* activity, IUnknown* context) = 0;
};

struct IProgressService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{85DEEF9F-1882-3B54-AF77-64C3AA012070}");

  // The sink is queried for IProgressNotificationSink; the cookie is never 0.
  virtual HRESULT RegisterSink(IUnknown* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT UnregisterSink(std::uint32_t cookie) = 0;
};

// ---- Host folders
// --------------------------------------------------------------------------------- File-system
// folders as text. The settings "Host.UserSettingsFolder", "Host.CommonSettingsFolder" and
// "Host.CommonGlobalSettingsFolder" override the defaults
// (<home>/.kinetra, <temp>/kinetra/common, <temp>/kinetra/global). The host creates them at
// start-up (kt::host::CreateHostFolders); a component finds them missing only when that failed.

struct IHostFolders : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6B14C63A-1AB7-3A21-A263-FAF667453DDD}");

  virtual HRESULT get_ApplicationFolder(BSTR* folder) = 0;  // the running executable's
  virtual HRESULT get_ComponentFolder(BSTR* folder) = 0;    // where the components live
  virtual HRESULT get_UserSettingsFolder(BSTR* folder) = 0;
  virtual HRESULT get_CommonSettingsFolder(BSTR* folder) = 0;
  virtual HRESULT get_CommonGlobalSettingsFolder(BSTR* folder) = 0;
};

// ---- Data-point buffer settings service
// ---------------------------------------------------------- The user-data object of class
// CLSID_DataPointBufferSettings; its interface id is the service id under which the visualisation
// component registers it.

struct INetworkSettings : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{95531EFE-7B0C-4BDE-9FA6-82CD8191D356}");

  virtual HRESULT put_Port1(std::int32_t port) = 0;  // local port of the animation datagrams
  virtual HRESULT get_Port1(std::int32_t* port) = 0;
  virtual HRESULT put_Port2(std::int32_t port) = 0;  // simulation's port for control requests
  virtual HRESULT get_Port2(std::int32_t* port) = 0;
  virtual HRESULT put_Port3(std::int32_t port) = 0;  // local port of the control replies
  virtual HRESULT get_Port3(std::int32_t* port) = 0;
  virtual HRESULT get_IpAddress(BSTR* address) = 0;  // local card to bind; "" for any
  virtual HRESULT put_IpAddress(const BSTR& address) = 0;
};

struct IDataPointBufferSettings : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{B9E9F4C1-00C9-4BAE-9C9C-D66EE2272F09}");

  virtual HRESULT get_MaxTrackFrames(std::uint32_t* value) = 0;
  virtual HRESULT put_MaxTrackFrames(std::uint32_t value) = 0;
  virtual HRESULT get_MaxSimulationFrames(std::uint32_t* value) = 0;
  virtual HRESULT put_MaxSimulationFrames(std::uint32_t value) = 0;
  virtual HRESULT get_StreamBufferSize(std::uint32_t* value) = 0;
  virtual HRESULT put_StreamBufferSize(std::uint32_t value) = 0;
  virtual HRESULT get_MaxTracks(std::uint32_t* value) = 0;
  virtual HRESULT put_MaxTracks(std::uint32_t value) = 0;
};

struct IVideoExportSettings : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{D800EEE2-CDC2-444D-BE45-CE2E494008E8}");

  virtual HRESULT get_FrameDuration(std::int32_t* value) = 0;
  virtual HRESULT put_FrameDuration(std::int32_t value) = 0;
  virtual HRESULT get_FramesPerSecond(std::int32_t* value) = 0;
  virtual HRESULT put_FramesPerSecond(std::int32_t value) = 0;
  virtual HRESULT get_Codec(std::int32_t* value) = 0;
  virtual HRESULT put_Codec(std::int32_t value) = 0;
  virtual HRESULT get_Width(std::int32_t* value) = 0;
  virtual HRESULT put_Width(std::int32_t value) = 0;
  virtual HRESULT get_Height(std::int32_t* value) = 0;
  virtual HRESULT put_Height(std::int32_t value) = 0;
};

struct ILogPathSettings : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{6B2077E3-22AE-42F0-B80C-1BE4C8600177}");

  // The graphics log file path; may hold the placeholder "{COMMONGLOBALSETTINGSPATH}".
  virtual HRESULT get_LogPath(BSTR* path) = 0;
  virtual HRESULT put_LogPath(const BSTR& path) = 0;
};

struct IDataPointBufferSettingsService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{5C6F8E6A-08F8-4E62-877C-73873179DA54}");

  virtual HRESULT GetNetworkSettings(INetworkSettings** settings) = 0;
  virtual HRESULT GetReserved1(IUnknown** unused) = 0;  // E_NOTIMPL
  virtual HRESULT GetReserved2(IUnknown** unused) = 0;  // E_NOTIMPL
  virtual HRESULT GetBufferSettings(IDataPointBufferSettings** settings) = 0;
  virtual HRESULT GetVideoExportSettings(IVideoExportSettings** settings) = 0;
  virtual HRESULT GetLogPathSettings(ILogPathSettings** settings) = 0;
};
