// epaperd's page in headless Chromium against build/virtual/epaperd: the token
// prompt, a picture picked, its preview, Show, and the page's glass compared
// pixel for pixel with the virtual board's last glass PNG. With --screenshots
// DIR it also writes the page phone-sized and desktop-sized into DIR.
//
//   node page_test.mjs --epaperd PATH --picture PNG --work DIR [--screenshots DIR [--next-picture PNG]]
//
// Exit status: 0 passed, 1 failed, 77 skipped (no Chromium or no
// playwright-core; a failure instead when EPD_BROWSER_REQUIRED=1).
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";

const SKIP = 77;
// Bounds on waiting, not measures of speed: a hung daemon or page ends the run.
const STEP_MS = 30000;
const RUN_MS = 150000;

const { values: args } = parseArgs({
  options: {
    epaperd: { type: "string" },
    picture: { type: "string" },
    work: { type: "string" },
    screenshots: { type: "string" },
    "next-picture": { type: "string" },
  },
});
for (const name of ["epaperd", "picture", "work"]) {
  if (!args[name]) {
    console.error(`page_test: --${name} is missing`);
    process.exit(1);
  }
}

function skip(why) {
  if (process.env.EPD_BROWSER_REQUIRED === "1") {
    console.error(`page_test: ${why}, and EPD_BROWSER_REQUIRED=1 forbids skipping`);
    process.exit(1);
  }
  console.log(`page_test: skipped: ${why}`);
  process.exit(SKIP);
}

function findChromium() {
  const candidates = [process.env.EPD_CHROMIUM,
    ...(process.env.PATH || "").split(":").filter(Boolean).map((d) => path.join(d, "chromium")), "/usr/bin/chromium"];
  return candidates.find((c) => c && fs.existsSync(c));
}

const chromiumPath = findChromium();
if (!chromiumPath) skip("no chromium (install Debian's chromium, or set EPD_CHROMIUM)");
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (_) {
  skip(`no playwright-core (run npm ci in ${path.dirname(new URL(import.meta.url).pathname)})`);
}

const failures = [];
function check(ok, what) {
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
  if (!ok) failures.push(what);
}

// ---- the daemon --------------------------------------------------------------

const work = path.resolve(args.work);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const out = path.join(work, "out");
const TOKEN = "page-test-token-0123456789";
fs.writeFileSync(path.join(work, "token"), TOKEN + "\n", { mode: 0o600 });

const daemonEnv = { ...process.env, EPD_VIRTUAL_OUT: out,
  // A refresh long enough to be seen under way, within the build's busy limit.
  EPD_VIRTUAL_TIMING: "panel", EPD_VIRTUAL_DURATIONS: "full=800" };
for (const name of ["EPD_VIRTUAL_FAULTS", "EPD_VIRTUAL_VCD", "EPD_VIRTUAL_CALLS", "EPD_VIRTUAL_MODEL",
                    "EPD_VIRTUAL_INTERRUPT", "EPD_VIRTUAL_BOARD"]) delete daemonEnv[name];

const daemon = spawn(args.epaperd, ["--listen", "127.0.0.1:0", "--state", path.join(work, "state"),
  "--token-file", path.join(work, "token")], { env: daemonEnv, stdio: ["ignore", "ignore", "pipe"] });
let daemonLog = "";
const daemonExit = new Promise((resolve) => daemon.on("exit", (code, signal) => resolve({ code, signal })));
const address = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error("epaperd told no address")), STEP_MS);
  daemon.stderr.on("data", (chunk) => {
    daemonLog += chunk;
    const found = /(127\.0\.0\.1:\d+)/.exec(daemonLog);
    if (found) { clearTimeout(timer); resolve(found[1]); }
  });
  daemon.on("exit", () => reject(new Error("epaperd ended before listening:\n" + daemonLog)));
});
const base = `http://${address}`;

let browser;
let doing = "starting Chromium";
async function finish(status) {
  if (browser) await browser.close().catch(() => {});
  daemon.kill("SIGTERM");
  const ended = await Promise.race([daemonExit, new Promise((r) => setTimeout(() => r(null), STEP_MS))]);
  if (!ended) daemon.kill("SIGKILL");
  if (status !== 0) console.error("epaperd's log:\n" + daemonLog);
  process.exit(status);
}
setTimeout(() => { console.error("page_test: the run took too long"); finish(1); }, RUN_MS).unref();

// The virtual board's glass after its last refresh.
function lastGlassPng() {
  const names = fs.existsSync(out) ? fs.readdirSync(out).filter((n) => /^refresh-\d+\.png$/.test(n)).sort() : [];
  return names.length ? fs.readFileSync(path.join(out, names[names.length - 1])) : null;
}

// ---- the page ----------------------------------------------------------------

try {
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--force-color-profile=srgb"] });
  const context = await browser.newContext({ viewport: { width: 390, height: 844 } });
  const page = await context.newPage();
  page.setDefaultTimeout(STEP_MS);
  // Anything the page's console calls an error (a refused load, a script
  // fault, a Content-Security-Policy refusal) fails the run.
  const pageErrors = [];
  page.on("pageerror", (e) => pageErrors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error" && !/status of (401|415)\b/.test(m.text())) pageErrors.push(m.text()); });
  const outside = [];
  // The page's own object URLs (blob:http://ADDRESS/...) are its own too.
  page.on("request", (r) => { if (!r.url().startsWith(base) && !r.url().startsWith("blob:" + base)) outside.push(r.url()); });

  // Reads what a canvas or an image shows as RGBA bytes; a PNG's bytes
  // (base64) are decoded by the browser the same way.
  const pixelsOf = (selector) => page.evaluate((sel) => {
    const el = document.querySelector(sel);
    const w = el.naturalWidth || el.width, h = el.naturalHeight || el.height;
    const c = new OffscreenCanvas(w, h);
    const g = c.getContext("2d");
    g.drawImage(el, 0, 0);
    return { w, h, data: Array.from(g.getImageData(0, 0, w, h).data) };
  }, selector);
  const pixelsOfPng = (bytes) => page.evaluate(async (b64) => {
    const raw = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([raw], { type: "image/png" }));
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    return { w: bitmap.width, h: bitmap.height, data: Array.from(g.getImageData(0, 0, bitmap.width, bitmap.height).data) };
  }, bytes.toString("base64"));
  const differing = (a, b) => {
    if (a.w !== b.w || a.h !== b.h) return `${a.w} x ${a.h} against ${b.w} x ${b.h}`;
    let n = 0;
    for (let i = 0; i < a.data.length; i += 4) {
      if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) n++;
    }
    return n === 0 ? "" : `${n} pixels differ`;
  };
  const drawnCount = () => page.$eval("#glass", (c) => Number(c.dataset.drawn || 0));

  // The token: the daemon answers 401, the page asks, keeps it, and goes on.
  doing = "waiting for the token prompt and the first glass";
  await page.goto(base + "/");
  await page.locator("#token-dialog").waitFor({ state: "visible" });
  check(true, "the page asks for the token when the daemon answers 401");
  await page.locator("#token").fill(TOKEN);
  await page.getByRole("button", { name: "Use this token" }).click();
  await page.waitForFunction(() => Number(document.getElementById("glass").dataset.drawn || 0) >= 1);
  check(await page.evaluate(() => localStorage.getItem("epaperd-token")) === TOKEN, "the page keeps the token");
  await page.locator("#link", { hasText: "live" }).waitFor();
  check(true, "the events stream is open with the token");

  // A picture picked: its preview comes back from the daemon.
  doing = "waiting for the preview";
  await page.locator("#file").setInputFiles(args.picture);
  await page.locator("#preview").waitFor({ state: "visible" });
  await page.waitForFunction(() => {
    const img = document.getElementById("preview");
    return img.complete && img.naturalWidth > 0;
  });
  const preview = await pixelsOf("#preview");
  check(preview.w === 250 && preview.h === 122, `the preview is the glass's size (${preview.w} x ${preview.h})`);
  check(await page.isEnabled("#show"), "Show is enabled once the preview is there");
  const refreshesBefore = lastGlassPng();

  // Show: the refresh is seen under way, then the glass changes.
  doing = "waiting for the refresh and the new glass";
  const drawnBefore = await drawnCount();
  await page.getByRole("button", { name: "Show", exact: true }).click();
  await page.locator("#progress-row").waitFor({ state: "visible" });
  check(true, "the progress bar shows while the panel refreshes");
  await page.locator("#message", { hasText: "shown" }).waitFor();
  await page.waitForFunction((n) => Number(document.getElementById("glass").dataset.drawn || 0) > n, drawnBefore);
  await page.locator("#progress-row").waitFor({ state: "hidden" });
  const board = lastGlassPng();
  check(board !== null && (refreshesBefore === null || !board.equals(refreshesBefore)), "the virtual board refreshed");
  const glass = await pixelsOf("#glass");
  const boardPixels = await pixelsOfPng(board);
  const glassDiff = differing(glass, boardPixels);
  check(glassDiff === "", `the page's glass equals the board's last glass PNG${glassDiff ? " (" + glassDiff + ")" : ""}`);
  const previewDiff = differing(preview, boardPixels);
  check(previewDiff === "", `the preview equals what the board then showed${previewDiff ? " (" + previewDiff + ")" : ""}`);
  await page.locator("#history li").first().waitFor();
  check(await page.locator("#history img").first().getAttribute("src") !== null, "the picture shown is in the history");

  // Its thumbnail shows it again: another job, another refresh of the same glass.
  doing = "showing a thumbnail again";
  const shownJob = await page.textContent("#message");
  const refreshes = () => fs.readdirSync(out).filter((n) => /^refresh-\d+\.png$/.test(n)).length;
  const refreshCount = refreshes();
  await page.locator("#history button").first().click();
  await page.waitForFunction((before) => {
    const text = document.getElementById("message").textContent;
    return text !== before && /: shown/.test(text);
  }, shownJob);
  check(refreshes() === refreshCount + 1 && lastGlassPng().equals(board),
        "a thumbnail shows its picture again, as it was");

  // With the preview, the message and the history filled in: every control
  // has a label, and nothing is wider than a 360 px screen.
  const unlabelled = await page.$$eval("input, select, button",
    (els) => els.filter((e) => e.type !== "hidden" && !(e.labels && e.labels.length) && !e.getAttribute("aria-label") &&
                                !e.textContent.trim()).map((e) => e.id || e.outerHTML));
  check(unlabelled.length === 0, `every control has a label${unlabelled.length ? " (not: " + unlabelled.join(", ") + ")" : ""}`);
  await page.setViewportSize({ width: 360, height: 740 });
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  check(width <= 360, `no sideways scrolling at 360 px (the page is ${width} px wide)`);
  await page.setViewportSize({ width: 390, height: 844 });

  // A file dropped that is no picture: the daemon's own message, as an error.
  doing = "waiting for the refusal of a dropped file that is no picture";
  const dropped = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(["not a picture"], "notes.png", { type: "image/png" }));
    return transfer;
  });
  await page.dispatchEvent("#drop", "drop", { dataTransfer: dropped });
  await page.locator("#message.error").waitFor();
  const refusal = await page.textContent("#message");
  check(/PNG|JPEG/.test(refusal) && (await page.isDisabled("#show")) && !(await page.isVisible("#preview")),
        `a file that is no picture is refused, its preview gone: "${refusal}"`);

  // Back later: the token is kept, so no prompt, and the glass is drawn.
  doing = "reloading the page";
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById("glass").dataset.drawn || 0) >= 1);
  check(!(await page.locator("#token-dialog").isVisible()), "a second visit does not ask for the token again");
  const again = differing(await pixelsOf("#glass"), boardPixels);
  check(again === "", `after a reload the glass is still the board's${again ? " (" + again + ")" : ""}`);

  // A kept token that the daemon refuses: the page says so and asks again.
  doing = "answering the prompt after a refused token";
  await page.evaluate(() => localStorage.setItem("epaperd-token", "a-wrong-token"));
  await page.reload();
  await page.locator("#token-dialog").waitFor({ state: "visible" });
  check(/refused/.test(await page.textContent("#token-why")), "a refused token is told as refused");
  await page.locator("#token").fill(TOKEN);
  await page.getByRole("button", { name: "Use this token" }).click();
  await page.waitForFunction(() => Number(document.getElementById("glass").dataset.drawn || 0) >= 1);
  check(await page.evaluate(() => localStorage.getItem("epaperd-token")) === TOKEN, "the token given again replaces the refused one");

  check(pageErrors.length === 0, `the page logged no errors${pageErrors.length ? ": " + pageErrors.join(" | ") : ""}`);
  check(outside.length === 0, `the page loads nothing from elsewhere${outside.length ? ": " + outside.join(", ") : ""}`);

  if (args.screenshots) {
    doing = "taking the screenshots";
    const dir = path.resolve(args.screenshots);
    // The preview of another picture, not sent yet, beside the glass.
    await page.locator("#file").setInputFiles(args["next-picture"] || args.picture);
    await page.locator("#dither").selectOption("none");
    await page.locator("#message", { hasText: "Preview ready" }).waitFor();
    await page.screenshot({ path: path.join(dir, "epaperd-phone.png"), fullPage: true });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(dir, "epaperd-desktop.png") });
    console.log(`wrote ${dir}/epaperd-phone.png and epaperd-desktop.png`);
  }
} catch (e) {
  check(false, `${doing}: ${e.message.split("\n")[0]}`);
}

console.log(`${failures.length === 0 ? "passed" : failures.length + " failed"}`);
await finish(failures.length === 0 ? 0 : 1);
