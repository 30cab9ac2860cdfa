// The two data-frame libraries a user reaches for to turn an export into a
// CSV, each as it is documented: DuckDB's read_csv and COPY, Polars' scan
// and sink. Every field is read as text, so nothing is reformatted.
// Usage: node dataframe.mjs duckdb|polars csv|tsv|utf16 SOURCE DEST THREADS
// with VORBEL_PEERS naming the folder that holds their node_modules
// (csv: semicolons, CR LF, quoted fields; tsv: tabs, LF; utf16: the TSV as
// UTF-16LE with its mark). Exit status 3: the library cannot read it.
import { createRequire } from "node:module";
import path from "node:path";

const [tool, dialect, source, destination, threads] = process.argv.slice(2);
const require = createRequire(path.join(process.env.VORBEL_PEERS ?? ".", "package.json"));
const delimiter = dialect === "csv" ? ";" : "\t";

if (tool === "duckdb") {
  const { DuckDBInstance } = require("@duckdb/node-api");
  const instance = await DuckDBInstance.create(":memory:", { threads: String(threads) });
  const connection = await instance.connect();
  const columns = Array.from({ length: 10 }, (_, i) => `'c${i}': 'VARCHAR'`).join(", ");
  const quote = dialect === "csv" ? `quote = '"', escape = '"'` : "quote = ''";
  const encoding = dialect === "utf16" ? ", encoding = 'utf-16'" : "";
  const quoted = (text) => `'${text.replaceAll("'", "''")}'`;
  try {
    await connection.run(
      `COPY (SELECT * FROM read_csv(${quoted(source)}, delim = '${delimiter}', ${quote}, ` +
        `header = false, auto_detect = false, columns = {${columns}}${encoding})) ` +
        `TO ${quoted(destination)} (HEADER false, DELIMITER ',')`,
    );
  } catch (error) {
    console.error(`duckdb: ${error.message.split("\n")[0]}`);
    process.exit(3);
  }
} else if (tool === "polars") {
  // Polars reads its thread count from the environment once, at loading.
  process.env.POLARS_MAX_THREADS = String(threads);
  if (dialect === "utf16") {
    console.error("polars: reads UTF-8 only");
    process.exit(3);
  }
  const pl = require("nodejs-polars");
  pl.scanCSV(source, {
    sep: delimiter,
    hasHeader: false,
    quoteChar: dialect === "csv" ? '"' : undefined,
    inferSchemaLength: 0,
  })
    .sinkCSV(destination, { includeHeader: false })
    .collectSync();
} else {
  console.error(`unknown tool ${tool}`);
  process.exit(64);
}
