// The frame mounts the scan-result handler through this name.
export { ScanListener } from "../scan/ScanListener";
