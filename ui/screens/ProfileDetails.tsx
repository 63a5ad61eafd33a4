import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "../app/components/Button";
import { Notice } from "../app/components/Notice";
import { PageHeader } from "../app/components/PageHeader";
import { Panel } from "../app/components/Panel";
import { getPersonProfile, updatePersonProfile } from "../app/core/commands";
import type { PersonProfile } from "../app/core/records";
import { errorMessage, failureText } from "../app/errorMessage";
import { formatDateTime, todayUtcDate } from "../app/format";
import { useNavigation } from "../app/navigation/useNavigation";
import { SexListbox } from "./SexListbox";

interface ProfileDetailsProps {
  personId: number;
  personName?: string;
  onDataChanged: () => Promise<void>;
}

interface ProfileForm {
  name: string;
  firstName: string;
  lastName: string;
  birthdate: string;
  sex: string;
  notes: string;
}

const emptyForm: ProfileForm = { name: "", firstName: "", lastName: "", birthdate: "", sex: "", notes: "" };

function formOf(profile: PersonProfile): ProfileForm {
  return {
    name: profile.name,
    firstName: profile.first_name ?? "",
    lastName: profile.last_name ?? "",
    birthdate: profile.birthdate ?? "",
    sex: profile.sex ?? "",
    notes: profile.notes ?? "",
  };
}

function orNull(text: string): string | null {
  return text === "" ? null : text;
}

/** A failure of the page's own checks, shown as it is. */
class CheckFailure extends Error {}

const inputClass =
  "mt-1 block w-full rounded-md border border-border bg-white px-3 py-2 text-sm text-text-primary focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200";

function Field({
  label,
  htmlFor,
  wide,
  children,
}: {
  label: string;
  htmlFor: string;
  wide?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={wide ? "sm:col-span-2" : ""}>
      <label htmlFor={htmlFor} className="text-xs font-semibold tracking-wide text-text-secondary uppercase">
        {label}
      </label>
      {children}
    </div>
  );
}

export function ProfileDetails({ personId, personName, onDataChanged }: ProfileDetailsProps) {
  const { navigate } = useNavigation();
  const [form, setForm] = useState<ProfileForm>(emptyForm);
  const [stamps, setStamps] = useState<{ created: string | null; updated: string | null }>({
    created: null,
    updated: null,
  });
  // The form does not show weight and height; saving sends the stored values back so they survive.
  const [body, setBody] = useState<{ weightKg: number | null; heightCm: number | null }>({
    weightKg: null,
    heightCm: null,
  });
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  // The person whose answers still count; answers for anyone else are dropped.
  const current = useRef<number | null>(personId);

  const fill = (profile: PersonProfile) => {
    setForm(formOf(profile));
    setStamps({ created: profile.created_at, updated: profile.updated_at });
    setBody({ weightKg: profile.weight_kg, heightCm: profile.height_cm });
  };

  useEffect(() => {
    current.current = personId;
    setLoading(true);
    setError(null);
    setSuccess(null);
    // Nothing of the previous person may remain: a failed load leaves an empty form, not theirs.
    setForm(emptyForm);
    setStamps({ created: null, updated: null });
    setBody({ weightKg: null, heightCm: null });
    getPersonProfile(personId)
      .then((profile) => {
        if (current.current === personId) fill(profile);
      })
      .catch((failure: unknown) => {
        if (current.current === personId) setError(errorMessage(failureText(failure)));
      })
      .finally(() => {
        if (current.current === personId) setLoading(false);
      });
    return () => {
      current.current = null;
    };
  }, [personId]);

  const save = async () => {
    setSaving(true);
    setError(null);
    setSuccess(null);
    try {
      const name = form.name.trim();
      if (name === "") throw new CheckFailure("Display name is required.");
      if (form.birthdate !== "" && form.birthdate > todayUtcDate()) {
        throw new CheckFailure("Birthdate cannot be in the future.");
      }
      await updatePersonProfile({
        personId,
        name,
        firstName: orNull(form.firstName.trim()),
        lastName: orNull(form.lastName.trim()),
        birthdate: orNull(form.birthdate),
        sex: orNull(form.sex),
        weightKg: body.weightKg,
        heightCm: body.heightCm,
        notes: orNull(form.notes.trim()),
      });
      await onDataChanged();
      const profile = await getPersonProfile(personId);
      if (current.current !== personId) return;
      fill(profile);
      setSuccess("Profile details saved.");
    } catch (failure) {
      if (current.current !== personId) return;
      setError(failure instanceof CheckFailure ? failure.message : errorMessage(failureText(failure)));
    } finally {
      setSaving(false);
    }
  };

  const edit = (key: keyof ProfileForm) => (value: string) => setForm((previous) => ({ ...previous, [key]: value }));

  return (
    <>
      <PageHeader
        title="Profile Details"
        subtitle={personName ?? "Edit demographics"}
        actions={
          <>
            <Button size="sm" variant="ghost" onClick={() => navigate({ screen: "profiles" })}>
              Cancel
            </Button>
            <Button size="sm" onClick={save} loading={saving}>
              Save
            </Button>
          </>
        }
      />
      <div className="mb-4 space-y-2 empty:hidden">
        {error && <Notice variant="error">{error}</Notice>}
        {success && <Notice variant="success">{success}</Notice>}
      </div>
      {loading ? (
        <Panel>
          <p className="text-sm text-text-secondary">Loading profile details...</p>
        </Panel>
      ) : (
        <Panel>
          <div className="grid gap-4 sm:grid-cols-2">
            <Field label="Display Name" htmlFor="profile-name" wide>
              <input
                id="profile-name"
                className={inputClass}
                placeholder="e.g. Mom"
                value={form.name}
                onChange={(e) => edit("name")(e.target.value)}
              />
            </Field>
            <Field label="First Name" htmlFor="profile-first-name">
              <input
                id="profile-first-name"
                className={inputClass}
                placeholder="First name"
                value={form.firstName}
                onChange={(e) => edit("firstName")(e.target.value)}
              />
            </Field>
            <Field label="Last Name" htmlFor="profile-last-name">
              <input
                id="profile-last-name"
                className={inputClass}
                placeholder="Last name"
                value={form.lastName}
                onChange={(e) => edit("lastName")(e.target.value)}
              />
            </Field>
            <Field label="Birthdate" htmlFor="profile-birthdate">
              <input
                id="profile-birthdate"
                type="date"
                className={inputClass}
                value={form.birthdate}
                onChange={(e) => edit("birthdate")(e.target.value)}
              />
            </Field>
            <Field label="Sex" htmlFor="profile-sex">
              <SexListbox id="profile-sex" value={form.sex} onChange={edit("sex")} />
            </Field>
            <Field label="Notes" htmlFor="profile-notes" wide>
              <textarea
                id="profile-notes"
                rows={4}
                className={inputClass}
                placeholder="Optional care notes"
                value={form.notes}
                onChange={(e) => edit("notes")(e.target.value)}
              />
            </Field>
          </div>
          <p className="mt-5 border-t border-border-light pt-3 text-xs text-text-secondary">
            Created: {stamps.created ? formatDateTime(stamps.created) : "Unknown"}
            {stamps.updated && ` • Updated: ${formatDateTime(stamps.updated)}`}
          </p>
        </Panel>
      )}
    </>
  );
}
