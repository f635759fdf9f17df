#pragma once

#include <quorvel/link.h>

#include <string>

#include "common/result.h"
#include "upload/link_library_problem.h"

namespace tavenmori {

// The operations of a loaded device link library, named as it exports them. Every one is there but
// QuorvelLink_ExchangeProgress, which a library may leave out.
struct LinkLibraryOperations {
    decltype(::ConnectServer)* ConnectServer = nullptr;
    decltype(::GetCommunicationState)* GetCommunicationState = nullptr;
    decltype(::SetJob)* SetJob = nullptr;
    decltype(::SetCommunicationState)* SetCommunicationState = nullptr;
    decltype(::InitializeServer)* InitializeServer = nullptr;
    decltype(::BeginCommToApplet)* BeginCommToApplet = nullptr;
    decltype(::Send_1byteHexNumData)* Send_1byteHexNumData = nullptr;
    decltype(::Send_2byteHexNumData)* Send_2byteHexNumData = nullptr;
    decltype(::PackData)* PackData = nullptr;
    decltype(::SetReceiveMode)* SetReceiveMode = nullptr;
    decltype(::StartCommunication)* StartCommunication = nullptr;
    decltype(::GetServerStatus)* GetServerStatus = nullptr;
    decltype(::EndCommToApplet)* EndCommToApplet = nullptr;
    decltype(::Get_SWData)* Get_SWData = nullptr;
    decltype(::DisConnectServer)* DisConnectServer = nullptr;
    decltype(::QuorvelLink_ExchangeProgress)* QuorvelLink_ExchangeProgress = nullptr;
};

// Loads the device link library at `path` and finds its operations. A library is code that runs as this
// user, so `path` must be absolute (no search path decides what loads) and name a regular file that
// belongs to this user or to root and that neither its group nor others may write to. So that the file
// checked is the file loaded, no folder on the way to it (links resolved) may let another user swap what
// is in it. A library that loaded stays for the rest of the process, and loading it again gives the same
// operations; one that did not is tried afresh next time.
Result<const LinkLibraryOperations*, LinkLibraryProblem> loadLinkLibrary(const std::string& path);

}  // namespace tavenmori
