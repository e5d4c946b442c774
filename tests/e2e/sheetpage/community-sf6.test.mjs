// The community parts of the sheet page through the real client, gateway and database, in the sf6 build (community.mjs).
import { describeSheetCommunity } from "./community.mjs";

describeSheetCommunity("sf6");
