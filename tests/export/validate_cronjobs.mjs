// Checks manifests against the Kubernetes API's schema for batch/v1 CronJob and the rules for names that
// the schema leaves to the API server. Prints one line per manifest; exits 1 on the first that fails.
import { readFileSync } from "node:fs";
import { parseAllDocuments } from "yaml";
import { CronJob } from "kubernetes-models/batch/v1/CronJob";

const dns1123Subdomain = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?(\.[a-z0-9]([-a-z0-9]*[a-z0-9])?)*$/;
const dns1123Label = /^[a-z0-9]([-a-z0-9]*[a-z0-9])?$/;

function check(file) {
  const documents = parseAllDocuments(readFileSync(file, "utf8"), { prettyErrors: true });
  if (documents.length !== 1) throw new Error(`${documents.length} documents instead of one`);
  if (documents[0].errors.length) throw new Error(documents[0].errors.join("; "));
  const manifest = documents[0].toJS();
  if (manifest.apiVersion !== "batch/v1" || manifest.kind !== "CronJob") throw new Error("no batch/v1 CronJob");
  new CronJob(manifest).validate();
  const { name, namespace } = manifest.metadata;
  // A CronJob's name becomes part of its Jobs' names, hence the limit of 52.
  if (!dns1123Subdomain.test(name) || name.length > 52) throw new Error(`name ${name} is not allowed`);
  if (namespace !== undefined && (!dns1123Label.test(namespace) || namespace.length > 63))
    throw new Error(`namespace ${namespace} is not allowed`);
  for (const container of manifest.spec.jobTemplate.spec.template.spec.containers)
    if (!dns1123Label.test(container.name)) throw new Error(`container name ${container.name} is not allowed`);
  return JSON.stringify(manifest);
}

let failed = false;
for (const file of process.argv.slice(2)) {
  try {
    console.log(`ok ${file} ${check(file)}`);
  } catch (error) {
    console.log(`FAILED ${file}: ${error.message}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
