// Writes the tiny recognition models the name-recogniser tests run through the real ONNX
// Runtime. The protobuf bytes of each ModelProto are written directly (no onnx package).
//
//   node tools/onnx_models/make_models.mjs tests/name_read/models
//
// rowpick.onnx      the model contract: input x [1,3,48,W], output y [1,W,6]; the score of
//                   class c at step t is the pixel value of row c, column t, channel 0, so a
//                   test picks every step's class by drawing one white pixel in a column.
// rank2.onnx        the same scores without the batch axis: output [6,W].
// wrong_input.onnx  declares input [1,1,48,W], so a [1,3,48,W] run is refused.
// int_output.onnx   the contract shape with int64 scores.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const CLASSES = 6;

// --- protobuf wire format ---
function varint(n) {
  let v = BigInt(n);
  if (v < 0n) v += 1n << 64n; // int64 as two's complement
  const out = [];
  do {
    let b = Number(v & 0x7fn);
    v >>= 7n;
    if (v) b |= 0x80;
    out.push(b);
  } while (v);
  return Buffer.from(out);
}
const key = (field, wire) => varint((field << 3) | wire);
const int = (field, n) => Buffer.concat([key(field, 0), varint(n)]);
const bytes = (field, buf) => Buffer.concat([key(field, 2), varint(buf.length), buf]);
const str = (field, s) => bytes(field, Buffer.from(s, "utf8"));
const msg = (field, parts) => bytes(field, Buffer.concat(parts));

// --- ONNX messages (field numbers from onnx.proto) ---
const FLOAT = 1, INT64 = 7;
const dim = (d) => (typeof d === "number" ? int(1, d) : str(2, d)); // dim_value | dim_param
const valueInfo = (field, name, elemType, dims) =>
  msg(field, [
    str(1, name),
    msg(2, [msg(1, [int(1, elemType), msg(2, dims.map((d) => msg(1, [dim(d)])))])]),
  ]);
const int64Tensor = (name, values) => {
  const raw = Buffer.alloc(values.length * 8);
  values.forEach((v, i) => raw.writeBigInt64LE(BigInt(v), i * 8));
  return msg(5, [int(1, values.length), int(2, INT64), str(8, name), bytes(9, raw)]);
};
const attrInts = (name, values) =>
  msg(5, [str(1, name), int(20, 7 /* INTS */), ...values.map((v) => int(8, v))]);
const attrInt = (name, value) => msg(5, [str(1, name), int(20, 2 /* INT */), int(3, value)]);
const node = (op, inputs, outputs, attrs = []) =>
  msg(1, [...inputs.map((i) => str(1, i)), ...outputs.map((o) => str(2, o)), str(3, `${op}_${outputs[0]}`), str(4, op), ...attrs]);

function model(graphParts) {
  return Buffer.concat([
    int(1, 8), // ir_version
    str(2, "toravel-test-models"),
    msg(7, graphParts),
    msg(8, [str(1, ""), int(2, 13)]), // opset_import: default domain, opset 13
  ]);
}

// Slice channel 0, rows 0..CLASSES-1: [1,1,C,W] -> squeeze -> [1,C,W].
const rowSlice = [
  int64Tensor("starts", [0, 0]),
  int64Tensor("ends", [1, CLASSES]),
  int64Tensor("axes", [1, 2]),
  int64Tensor("sq_axis", [1]),
  node("Slice", ["x", "starts", "ends", "axes"], ["rows"]),
  node("Squeeze", ["rows", "sq_axis"], ["cw"]),
];

function rowpick(inputChannels) {
  return model([
    ...rowSlice,
    node("Transpose", ["cw"], ["y"], [attrInts("perm", [0, 2, 1])]),
    str(2, "rowpick"),
    valueInfo(11, "x", FLOAT, [1, inputChannels, 48, "W"]),
    valueInfo(12, "y", FLOAT, [1, "W", CLASSES]),
  ]);
}

const models = {
  "rowpick.onnx": rowpick(3),
  "wrong_input.onnx": rowpick(1),
  "rank2.onnx": model([
    ...rowSlice,
    int64Tensor("sq_batch", [0]),
    node("Squeeze", ["cw", "sq_batch"], ["y"]),
    str(2, "rank2"),
    valueInfo(11, "x", FLOAT, [1, 3, 48, "W"]),
    valueInfo(12, "y", FLOAT, [CLASSES, "W"]),
  ]),
  "int_output.onnx": model([
    ...rowSlice,
    node("Transpose", ["cw"], ["t"], [attrInts("perm", [0, 2, 1])]),
    node("Cast", ["t"], ["y"], [attrInt("to", INT64)]),
    str(2, "int_output"),
    valueInfo(11, "x", FLOAT, [1, 3, 48, "W"]),
    valueInfo(12, "y", INT64, [1, "W", CLASSES]),
  ]),
};

const outDir = process.argv[2] ?? "tests/name_read/models";
mkdirSync(outDir, { recursive: true });
for (const [name, buf] of Object.entries(models)) {
  writeFileSync(join(outDir, name), buf);
  console.log(`${name}: ${buf.length} bytes`);
}
