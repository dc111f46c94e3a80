// vexo view in a real browser: the system's chromium, driven headless by playwright-core,
// against `vexo view` on a bundled sample. Run by CTest (tests/e2e/CMakeLists.txt):
//   node view_test.mjs VEXO MODEL NODE_MODULES [SCREENSHOT]
// Exits 77 (skipped) when chromium or playwright-core is missing, saying which.
import { spawn, spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { createHash } from "node:crypto";
import { createRequire } from "node:module";
import net from "node:net";
import { test, after, before } from "node:test";
import assert from "node:assert/strict";

const [vexo, model, nodeModules, screenshot] = process.argv.slice(2);
const chromiumPath = process.env.VEXO_CHROMIUM || "/usr/bin/chromium";
const SKIP = 77;

let playwright;
try {
  playwright = createRequire(`${nodeModules}/`)("playwright-core");
} catch (error) {
  console.log(`skipped: npm package playwright-core not found in ${nodeModules} (scripts/install-deps installs it)`);
  process.exit(SKIP);
}
if (!existsSync(chromiumPath)) {
  console.log(`skipped: ${chromiumPath} not found (Debian package chromium)`);
  process.exit(SKIP);
}

let server, base, token, browser, page;
const serverOutput = [];

before(async () => {
  server = spawn(vexo, ["view", model], { stdio: ["ignore", "pipe", "pipe"] });
  server.stderr.on("data", (d) => serverOutput.push(String(d)));
  const started = Date.now();
  const url = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (d) => {
      text += d;
      serverOutput.push(String(d));
      const match = /http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]+/.exec(text);
      if (match) resolve(match[0]);
    });
    server.on("exit", (code) => reject(new Error(`vexo view ended (${code}): ${serverOutput.join("")}`)));
  });
  console.log(`vexo view listening after ${Date.now() - started} ms`);
  base = url.slice(0, url.indexOf("/?"));
  token = url.slice(url.indexOf("t=") + 2);
  browser = await playwright.chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  page = await browser.newPage({ viewport: { width: 1100, height: 700 } });
  page.on("pageerror", (error) => { throw error; });
  const opened = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.vexo && window.vexo.frames.shown > 0);
  console.log(`first frame on the canvas ${Date.now() - opened} ms after opening the page`);
});

after(async () => {
  if (browser) await browser.close();
  if (server && server.exitCode === null) server.kill("SIGKILL");
});

// Waits until the page has drawn a frame for its current view (after `since` frames).
async function nextFrame(since) {
  await page.waitForFunction((n) => window.vexo.frames.shown > n && !window.vexo.frames.inFlight &&
    !window.vexo.frames.wanted, since);
}
const shown = () => page.evaluate(() => window.vexo.frames.shown);
// The canvas's RGBA bytes as a SHA-256 digest, with the picture's size and background.
const canvasDigest = () => page.evaluate(async () => {
  const c = document.getElementById("view");
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", data));
  const background = [data[0], data[1], data[2]];
  let model = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] !== background[0] || data[i + 1] !== background[1] || data[i + 2] !== background[2]) model++;
  }
  return { width: c.width, height: c.height, digest: Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join(""), model };
});
const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");
const count = async (name) => Number(await page.textContent(`[data-count="${name}"]`));

// A 24-bit bottom-up BMP as RGBA rows top to bottom, as a canvas holds it.
function decodeBmp(bytes) {
  const width = bytes.readInt32LE(18), height = bytes.readInt32LE(22), offset = bytes.readUInt32LE(10);
  const row = (width * 3 + 3) & ~3;
  const rgba = Buffer.alloc(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = offset + (height - 1 - y) * row + x * 3, to = (y * width + x) * 4;
      rgba[to] = bytes[at + 2]; rgba[to + 1] = bytes[at + 1]; rgba[to + 2] = bytes[at]; rgba[to + 3] = 255;
    }
  }
  return { width, height, rgba };
}

async function fetchBytes(path) {
  const response = await fetch(`${base}/${path}`);
  return { status: response.status, bytes: Buffer.from(await response.arrayBuffer()) };
}

test("the canvas shows the server's own render of the view", async () => {
  const before = await shown();
  await page.selectOption("#encoding", "bmp");
  await nextFrame(before);
  const url = await page.evaluate(() => window.vexo.frames.lastUrl);
  assert.match(url, /enc=bmp/);
  const frame = decodeBmp((await fetchBytes(url)).bytes);
  const canvas = await canvasDigest();
  assert.deepEqual([frame.width, frame.height], [canvas.width, canvas.height]);
  assert.equal(canvas.digest, sha256(frame.rgba), "the canvas holds the server's frame byte for byte");
  assert.ok(canvas.model > 1000, "the model is drawn");
});

test("a drag turns the view", async () => {
  const yaw = await page.evaluate(() => window.vexo.state.yaw);
  const before = await canvasDigest();
  const box = await page.locator("#view").boundingBox();
  const frames = await shown();
  await page.mouse.move(box.x + 300, box.y + 300);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + 300 + i * 12, box.y + 300 + i * 3);
  await page.mouse.up();
  await nextFrame(frames);
  assert.notEqual(await page.evaluate(() => window.vexo.state.yaw), yaw);
  assert.notEqual((await canvasDigest()).digest, before.digest, "the picture changed");
});

test("a click reports the face that vexo pick reports for the pixel", async () => {
  const frames = await shown();
  await page.locator("#view").focus();
  await page.keyboard.press("0");  // home view: the camera vexo pick uses by default
  await nextFrame(frames);
  const [width, height] = await page.evaluate(() => [document.getElementById("view").width, document.getElementById("view").height]);
  // A pixel of the model near the middle of the picture.
  const target = await page.evaluate(() => {
    const c = document.getElementById("view");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const differs = (x, y) => [0, 1, 2].some((k) => data[(y * c.width + x) * 4 + k] !== data[k]);
    for (let r = 0; r < Math.min(c.width, c.height) / 2; r += 2) {
      for (const [dx, dy] of [[r, 0], [-r, 0], [0, r], [0, -r]]) {
        const x = (c.width >> 1) + dx, y = (c.height >> 1) + dy;
        if (differs(x, y)) return { x, y };
      }
    }
    return null;
  });
  assert.ok(target, "a model pixel near the middle");
  const box = await page.locator("#view").boundingBox();
  await page.mouse.click(box.x + target.x + 0.5, box.y + target.y + 0.5);
  await page.waitForFunction(() => document.getElementById("picked").dataset.face !== undefined);
  const face = Number(await page.getAttribute("#picked", "data-face"));
  assert.ok(face >= 0, `a face at ${target.x}, ${target.y}`);
  if (screenshot) await page.screenshot({ path: screenshot });  // the README's picture
  const help = spawnSync(vexo, ["pick", "--help"], { encoding: "utf8" });
  if (help.status !== 0) {
    console.log("vexo pick is not there: the face is checked against the server's pick only");
    const answer = await (await fetch(`${base}/api/pick?t=${token}&w=${width}&h=${height}&x=${target.x}&y=${target.y}&frame=0`)).json();
    assert.equal(answer.face, face);
    return;
  }
  const pick = spawnSync(vexo, ["pick", model, String(target.x), String(target.y), "--size", `${width}x${height}`,
    "--frame", "0"], { encoding: "utf8" });
  assert.equal(pick.status, 0, pick.stderr);
  const reported = /face\D*(\d+)/.exec(pick.stdout);
  assert.ok(reported, pick.stdout);
  assert.equal(Number(reported[1]), face, pick.stdout);
});

test("EdgeSplitter on a selection raises the face count and undo restores it", async () => {
  const faces = await count("faces");
  await page.locator("#view").focus();
  await page.keyboard.press("a");  // select every point
  await page.waitForFunction(() => Number(document.querySelector('[data-count="selected"]').textContent) > 0);
  await page.click("#tools-button");
  await page.click('#tools-menu button[data-tool="EdgeSplitter"]');
  await page.waitForFunction((n) => Number(document.querySelector('[data-count="faces"]').textContent) > n, faces);
  assert.ok((await count("faces")) > faces);
  assert.equal(await page.isDisabled("#undo"), false);
  await page.click("#undo");
  await page.waitForFunction((n) => Number(document.querySelector('[data-count="faces"]').textContent) === n, faces);
  assert.equal(await page.isDisabled("#undo"), true);
});

test("the soft splitter's form accepts 40 and rejects 500 as its dialog does", async () => {
  const faces = await count("faces");
  await page.click("#tools-button");
  await page.click('#tools-menu button[data-tool="SoftSplitter"]');
  await page.waitForSelector("#tool-dialog[open]");
  assert.equal(await page.textContent("#tool-caption"), "Параметры сглаживания");
  const field = page.locator('#tool-body input[name="f1000"]');
  assert.equal(await field.inputValue(), "50");
  assert.ok((await page.textContent("#tool-body")).includes("Процент сглаживания :"));
  assert.ok((await page.textContent("#tool-body")).includes("Отмена"));
  await field.fill("500");
  await page.click('#tool-body button[data-id="1"]');
  await page.waitForSelector("#tool-error:not([hidden])");
  assert.match(await page.textContent("#tool-error"), /0 to 100/);
  assert.ok(await page.isVisible("#tool-dialog[open]"), "the form stays open");
  assert.equal(await count("faces"), faces);
  const refused = await fetch(`${base}/api/tool?t=${token}&name=SoftSplitter&f1000=500`, { method: "POST" });
  assert.equal(refused.status, 400, "the server keeps the range too");
  await field.fill("40");
  await page.click('#tool-body button[data-id="1"]');
  await page.waitForFunction(() => !document.getElementById("tool-dialog").open);
  await page.waitForFunction((n) => Number(document.querySelector('[data-count="faces"]').textContent) > n, faces);
  await page.click("#undo");
  await page.waitForFunction((n) => Number(document.querySelector('[data-count="faces"]').textContent) === n, faces);
});

test("a request without the token, or from another origin, gets 403", async () => {
  assert.equal((await fetch(`${base}/`)).status, 403);
  assert.equal((await fetch(`${base}/api/info`)).status, 403);
  assert.equal((await fetch(`${base}/api/info?t=${"0".repeat(token.length)}`)).status, 403);
  assert.equal((await fetch(`${base}/api/info?t=${token}`, { headers: { Origin: "http://example.com" } })).status, 403);
  assert.equal((await fetch(`${base}/api/info?t=${token}`)).status, 200);
});

// Raw bytes to the server; resolves with what it answered (empty when it just closed).
function raw(bytes, { closeEarly = false } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(Number(base.split(":").pop()), "127.0.0.1", () => {
      socket.write(bytes);
      if (closeEarly) { socket.destroy(); resolve(""); }
    });
    let answer = "";
    socket.on("data", (d) => { answer += d.toString("latin1"); });
    socket.on("close", () => resolve(answer));
    socket.on("error", () => resolve(answer));
    socket.setTimeout(8000, () => socket.destroy());
  });
}

test("malformed and oversized requests and clients that go away are answered and survived", async () => {
  assert.match(await raw("GARBAGE\r\n\r\n"), /^HTTP\/1\.1 400/);
  assert.match(await raw(`GET /api/info?t=${token}&x=${"y".repeat(20000)} HTTP/1.1\r\nHost: x\r\n\r\n`), /^HTTP\/1\.1 414/);
  const body = "x".repeat(200000);
  assert.match(await raw(`POST /api/undo?t=${token} HTTP/1.1\r\nHost: ${base.slice(7)}\r\nContent-Length: ${body.length}\r\n\r\n${body}`),
    /^HTTP\/1\.1 413/);
  for (let i = 0; i < 5; i++) {
    await raw(`GET /api/frame?t=${token}&w=2000&h=2000&enc=bmp HTTP/1.1\r\nHost: ${base.slice(7)}\r\n\r\n`, { closeEarly: true });
  }
  assert.equal((await fetch(`${base}/api/info?t=${token}`)).status, 200);
});

test("50 clients at once get every answer right and the server lives on", async () => {
  const clients = 50, requestsEach = 12, limitMs = 60000;
  const started = Date.now();
  let wrong = [];
  await Promise.all(Array.from({ length: clients }, async (_, c) => {
    for (let i = 0; i < requestsEach; i++) {
      const kind = (c + i) % 3;
      if (kind === 0) {
        const r = await fetchBytes(`api/frame?t=${token}&w=320&h=240&yaw=${(c * 7 + i * 13) % 360}`);
        if (r.status !== 200 || r.bytes[0] !== 0xff || r.bytes[1] !== 0xd8) wrong.push(`frame ${r.status}`);
      } else if (kind === 1) {
        const r = await fetch(`${base}/api/info?t=${token}`);
        const info = await r.json();
        if (r.status !== 200 || info.counts.faces <= 0) wrong.push(`info ${r.status}`);
      } else {
        const r = await fetch(`${base}/api/pick?t=${token}&w=320&h=240&x=160&y=120`);
        const answer = await r.json();
        if (r.status !== 200 || typeof answer.face !== "number") wrong.push(`pick ${r.status}`);
      }
    }
  }));
  const elapsed = Date.now() - started;
  console.log(`${clients} clients x ${requestsEach} requests in ${elapsed} ms`);
  assert.deepEqual(wrong, []);
  assert.ok(elapsed < limitMs, `within ${limitMs} ms`);
  assert.equal((await fetch(`${base}/api/info?t=${token}`)).status, 200);
});

test("Ctrl-C ends the server cleanly", async () => {
  const ended = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));
  server.kill("SIGINT");
  const { code } = await ended;
  assert.equal(code, 0);
  assert.match(serverOutput.join(""), /stopped/);
});
