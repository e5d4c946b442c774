// The data repairs of older builds as the running frame starts them: with the frame-data store's
// answers (the roster, the move lists and the default cards).
import { frameDataServices } from "../../lib/framedata/frameDataServices";
import { runFrameRepairs } from "../../lib/store/repair";

export function startFrameRepairs(): Promise<void> {
  return runFrameRepairs(frameDataServices);
}
