import { useEffect, useState } from "react";
import { getPersonProfile, updatePersonProfile } from "../../app/core/commands";
import type { PersonProfile } from "../../app/core/records";
import { errorMessage, failureText } from "../../app/errorMessage";
import { todayUtcDate } from "../../app/format";
import { useLatestCall } from "../../app/useLatestCall";

export interface ProfileForm {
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

/** The page's own checks before saving: the message of the first that fails, or null. */
function formProblem(form: ProfileForm): string | null {
  if (form.name.trim() === "") return "Display name is required.";
  if (form.birthdate !== "" && form.birthdate > todayUtcDate()) return "Birthdate cannot be in the future.";
  return null;
}

/**
 * The details screen's person: their profile loaded into an editable form whenever the person changes, and
 * saving it back. Answers about a person no longer shown are dropped.
 */
export function usePersonProfile(personId: number, onDataChanged: () => Promise<void>) {
  const [form, setForm] = useState<ProfileForm>(emptyForm);
  // Besides its timestamps, the stored record keeps the weight and height the form does not show, so that
  // saving sends them back unchanged.
  const [stored, setStored] = useState<PersonProfile | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const call = useLatestCall();

  const show = (profile: PersonProfile | null) => {
    setForm(profile ? formOf(profile) : emptyForm);
    setStored(profile);
  };
  const fail = (failure: unknown) => setError(errorMessage(failureText(failure)));

  useEffect(() => {
    setLoading(true);
    setError(null);
    setSuccess(null);
    // Nothing of the previous person may remain: a failed load leaves an empty form, not theirs.
    show(null);
    void call(() => getPersonProfile(personId), {
      done: (profile) => {
        show(profile);
        setLoading(false);
      },
      failed: (failure) => {
        fail(failure);
        setLoading(false);
      },
    });
  }, [personId, call]);

  const save = async () => {
    setSaving(true);
    setError(null);
    setSuccess(null);
    const problem = formProblem(form);
    if (problem) {
      setError(problem);
    } else {
      await call(
        async () => {
          await updatePersonProfile({
            personId,
            name: form.name.trim(),
            firstName: orNull(form.firstName.trim()),
            lastName: orNull(form.lastName.trim()),
            birthdate: orNull(form.birthdate),
            sex: orNull(form.sex),
            weightKg: stored?.weight_kg ?? null,
            heightCm: stored?.height_cm ?? null,
            notes: orNull(form.notes.trim()),
          });
          await onDataChanged();
          return getPersonProfile(personId);
        },
        {
          done: (profile) => {
            show(profile);
            setSuccess("Profile details saved.");
          },
          failed: fail,
        },
      );
    }
    setSaving(false);
  };

  const edit = (key: keyof ProfileForm) => (value: string) => setForm((previous) => ({ ...previous, [key]: value }));

  return { form, edit, stored, loading, saving, error, success, save };
}
