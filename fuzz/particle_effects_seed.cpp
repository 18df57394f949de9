// particle_effects_seed.cpp -- seeds of particle_effects_fuzz: the sample effects table, a
// three-layer table, and the writer's damaged tables.
#include "datagen/particle_effects_writer.h"
#include "seeds.h"

SEED_ROUTINE(ParticleEffectsSeeds)
{
    datagen::ParticleEffectsWriter sample;
    for (const datagen::EffectLayerSpec& l : datagen::SampleEffectLayers()) sample.Add(l);
    // The choice byte 8 is the bound the target checks each record's model index against, so a
    // model below 8 passes.
    seeds.Put("particle_effects_fuzz", "sample", sample.Build(), 8);

    datagen::ParticleEffectsWriter layers;
    // Id 14 is given twice, so two records share an id and ParticleEffectRange has to return a
    // span of more than one record.
    for (int32_t id : {11, 14, 14, 104}) {
        datagen::EffectLayerSpec l;
        l.id = id;
        // Only the 104 layer names a model; its 3 lies below the choice byte 8 given to these
        // seeds.
        l.model = id == 104 ? 3 : -1;
        l.pathFill = 2;
        layers.Add(l);
    }
    seeds.Put("particle_effects_fuzz", "layers", layers.Build(), 8);
    datagen::ParticleEffectsFaults order;
    order.idsOutOfOrder = true;
    seeds.Put("particle_effects_fuzz", "ids_out_of_order", layers.Build(order), 8);
    datagen::ParticleEffectsFaults counts;
    counts.countsApart = true;
    seeds.Put("particle_effects_fuzz", "counts_apart", layers.Build(counts), 8);
    datagen::ParticleEffectsFaults past;
    past.subRecordPastData = true;
    seeds.Put("particle_effects_fuzz", "past_data", layers.Build(past), 8);
    datagen::ParticleEffectsFaults model;
    model.badModelLayer = 1;
    // With choice 2 the bound is 2, which lies below the 104 layer's model 3.
    seeds.Put("particle_effects_fuzz", "bad_model", layers.Build(model), 2);
}
