// Whether a folder's node_modules is exactly the tree of its package-lock.json:
// every package that the lockfile names, at the path and version it names
// (an optional one may be missing), and no package that it does not name. Prints
// each difference, one a line; exit code 0 when there is none, 1 otherwise.
//   node lockfile_tree.js <project folder>
const fs = require('fs');
const path = require('path');

const folder = process.argv[2];
const locked = JSON.parse(fs.readFileSync(path.join(folder, 'package-lock.json'), 'utf8')).packages;

// Every package below a node_modules folder, by its lockfile key.
const installed = new Map();
function walk(modules, key) {
  if (!fs.existsSync(modules)) {
    return;
  }
  for (const name of fs.readdirSync(modules)) {
    if (name.startsWith('.')) {
      continue;  // .bin, npm's .package-lock.json
    }
    if (name.startsWith('@')) {
      for (const scoped of fs.readdirSync(path.join(modules, name))) {
        visit(path.join(modules, name, scoped), `${key}node_modules/${name}/${scoped}`);
      }
    } else {
      visit(path.join(modules, name), `${key}node_modules/${name}`);
    }
  }
}
function visit(directory, key) {
  let version = '<no package.json>';
  try {
    version = JSON.parse(fs.readFileSync(path.join(directory, 'package.json'), 'utf8')).version;
  } catch (error) {}
  installed.set(key, version);
  walk(path.join(directory, 'node_modules'), `${key}/`);
}
walk(path.join(folder, 'node_modules'), '');

const differences = [];
for (const [key, entry] of Object.entries(locked)) {
  if (key === '') {
    continue;
  }
  const version = installed.get(key);
  if (version === undefined) {
    if (!entry.optional) {
      differences.push(`missing: ${key} ${entry.version}`);
    }
  } else if (version !== entry.version) {
    differences.push(`${key}: ${version}, locked ${entry.version}`);
  }
}
for (const key of installed.keys()) {
  if (!(key in locked)) {
    differences.push(`not in the lockfile: ${key} ${installed.get(key)}`);
  }
}
if (installed.size === 0) {
  differences.push(`no package at all in ${folder}`);
}
for (const difference of differences) {
  console.log(difference);
}
process.exit(differences.length === 0 ? 0 : 1);
