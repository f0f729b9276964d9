#pragma once

class TDataIntf;

// The local copy of a user who may not see purchase prices and costs holds none: the service
// sends none to him, and what an earlier user's downloads left is cleared when he logs in.
// The copy remembers that it was cleared (a mark beside the download cursors, since it says
// what the copy's downloads brought), so that the next user who may see costs gets the goods
// downloaded whole again rather than only what changed since.
//
// Called after the login opened the unit's local copy and before the downloads start.
// Returns true when the goods (and their stock and cost) are to be downloaded from the start.
bool FitLocalCostsToUser(TDataIntf &store, bool seesCost);

// Whether the local copy's costs were cleared for a user who may not see them.
bool LocalCostsCleared(const TDataIntf &store);
